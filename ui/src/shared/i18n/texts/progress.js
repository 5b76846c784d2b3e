// @ts-check
// Words of time and counts used while jobs run and in their lists.

export default {
  running: {
    en: { timeLeft: 'about', timeLeftSuffix: 'left', timeLeftUnderMinute: 'less than a minute left' },
    de: { timeLeft: 'noch etwa', timeLeftSuffix: '', timeLeftUnderMinute: 'noch weniger als eine Minute' },
    fr: { timeLeft: 'encore environ', timeLeftSuffix: '', timeLeftUnderMinute: 'moins d’une minute restante' },
    es: { timeLeft: 'quedan unos', timeLeftSuffix: '', timeLeftUnderMinute: 'queda menos de un minuto' },
    tr: { timeLeft: 'yaklaşık', timeLeftSuffix: 'kaldı', timeLeftUnderMinute: 'bir dakikadan az kaldı' },
    zh: { timeLeft: '剩余约', timeLeftSuffix: '', timeLeftUnderMinute: '剩余不到一分钟' },
  },
  jobs: {
    en: { title: 'Jobs', justNow: 'just now', minutesAgoPrefix: '', minutesAgoSuffix: 'min ago', hoursAgoPrefix: '', hoursAgoSuffix: 'h ago', daysAgoPrefix: '', daysAgoSuffix: 'days ago' },
    de: { title: 'Aufträge', justNow: 'gerade eben', minutesAgoPrefix: 'vor', minutesAgoSuffix: 'Min.', hoursAgoPrefix: 'vor', hoursAgoSuffix: 'Std.', daysAgoPrefix: 'vor', daysAgoSuffix: 'Tagen' },
    fr: { title: 'Tâches', justNow: 'à l’instant', minutesAgoPrefix: 'il y a', minutesAgoSuffix: 'min', hoursAgoPrefix: 'il y a', hoursAgoSuffix: 'h', daysAgoPrefix: 'il y a', daysAgoSuffix: 'jours' },
    es: { title: 'Tareas', justNow: 'ahora mismo', minutesAgoPrefix: 'hace', minutesAgoSuffix: 'min', hoursAgoPrefix: 'hace', hoursAgoSuffix: 'h', daysAgoPrefix: 'hace', daysAgoSuffix: 'días' },
    tr: { title: 'Görevler', justNow: 'az önce', minutesAgoPrefix: '', minutesAgoSuffix: 'dk önce', hoursAgoPrefix: '', hoursAgoSuffix: 'sa önce', daysAgoPrefix: '', daysAgoSuffix: 'gün önce' },
    zh: { title: '任务', justNow: '刚刚', minutesAgoPrefix: '', minutesAgoSuffix: '分钟前', hoursAgoPrefix: '', hoursAgoSuffix: '小时前', daysAgoPrefix: '', daysAgoSuffix: '天前' },
  },
  verify: {
    en: { complete: 'All {n} emails are in the copy.', 'complete.one': 'The email is in the copy.', incomplete: '{n} emails are missing from the copy.', 'incomplete.one': '1 email is missing from the copy.', unchecked: 'The copy could not be fully checked.' },
    de: { complete: 'Alle {n} E-Mails sind in der Kopie.', 'complete.one': 'Die E-Mail ist in der Kopie.', incomplete: '{n} E-Mails fehlen in der Kopie.', 'incomplete.one': '1 E-Mail fehlt in der Kopie.', unchecked: 'Die Kopie konnte nicht vollständig geprüft werden.' },
    fr: { complete: 'Les {n} e-mails sont tous dans la copie.', 'complete.one': 'L’e-mail est bien dans la copie.', incomplete: '{n} e-mails manquent dans la copie.', 'incomplete.one': '1 e-mail manque dans la copie.', unchecked: 'La copie n’a pas pu être entièrement vérifiée.' },
    es: { complete: 'Los {n} correos están en la copia.', 'complete.one': 'El correo está en la copia.', incomplete: 'Faltan {n} correos en la copia.', 'incomplete.one': 'Falta 1 correo en la copia.', unchecked: 'No se pudo comprobar la copia por completo.' },
    tr: { complete: '{n} e-postanın tamamı kopyada.', 'complete.one': 'E-posta kopyada.', incomplete: 'Kopyada {n} e-posta eksik.', 'incomplete.one': 'Kopyada 1 e-posta eksik.', unchecked: 'Kopya tam olarak denetlenemedi.' },
    zh: { complete: '全部 {n} 封邮件都在副本中。', 'complete.one': '这封邮件在副本中。', incomplete: '副本中缺少 {n} 封邮件。', 'incomplete.one': '副本中缺少 1 封邮件。', unchecked: '无法完整检查副本。' },
  },
};
