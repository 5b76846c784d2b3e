// @ts-check
// Error sentences that are not dictionary entries: the known server phrases
// and the general sentence for internal failures, in every language.

/** Server phrases (lower-case) and the sentence each one gets; first hit wins. */
export const PHRASE_TEXTS = [
  {
    phrase: 'ssl/tls',
    en: 'The secure connection was rejected. Try switching between SSL/TLS and STARTTLS in the encryption settings.',
    de: 'Die sichere Verbindung wurde abgelehnt. Wechseln Sie in den Verschlüsselungseinstellungen zwischen SSL/TLS und STARTTLS.',
    fr: 'La connexion sécurisée a été refusée. Essayez de passer de SSL/TLS à STARTTLS (ou inversement) dans les réglages de chiffrement.',
    es: 'Se rechazó la conexión segura. Prueba a cambiar entre SSL/TLS y STARTTLS en los ajustes de cifrado.',
    tr: 'Güvenli bağlantı reddedildi. Şifreleme ayarlarında SSL/TLS ile STARTTLS arasında geçiş yapmayı deneyin.',
    zh: '安全连接被拒绝。请在加密设置中尝试在 SSL/TLS 和 STARTTLS 之间切换。',
  },
  {
    phrase: 'quota exceeded',
    en: 'The destination mailbox is full. Please free up space there or increase the storage limit.',
    de: 'Das Zielpostfach ist voll. Bitte schaffen Sie dort Platz oder erhöhen Sie das Speicherlimit.',
    fr: 'La boîte de destination est pleine. Libérez de l’espace ou augmentez la limite de stockage.',
    es: 'El buzón de destino está lleno. Libera espacio en él o amplía el límite de almacenamiento.',
    tr: 'Hedef posta kutusu dolu. Lütfen orada yer açın veya depolama sınırını artırın.',
    zh: '目标邮箱已满。请在目标邮箱中释放空间或提高存储上限。',
  },
  {
    phrase: 'imap host is required',
    en: 'Please enter the mail server address.',
    de: 'Bitte geben Sie die Adresse des Mailservers ein.',
    fr: 'Veuillez saisir l’adresse du serveur de messagerie.',
    es: 'Introduce la dirección del servidor de correo.',
    tr: 'Lütfen posta sunucusunun adresini girin.',
    zh: '请输入邮件服务器地址。',
  },
  {
    phrase: 'username is required',
    en: 'Please enter your username.',
    de: 'Bitte geben Sie Ihren Benutzernamen ein.',
    fr: 'Veuillez saisir votre nom d’utilisateur.',
    es: 'Introduce tu nombre de usuario.',
    tr: 'Lütfen kullanıcı adınızı girin.',
    zh: '请输入您的用户名。',
  },
];

/**
 * The sentence for a server certificate that cannot be verified, per
 * language; "{box}" is the label of the account form's box that turns the
 * check off.
 */
export const CERTIFICATE_TEXT = {
  en: 'The security certificate of the mail server could not be verified: it may be self-signed, issued by an unknown authority, expired, or made out for another server name. If you use your own mail server and trust it, tick “{box}” above and test again.',
  de: 'Das Sicherheitszertifikat des Mailservers konnte nicht überprüft werden: Es ist vielleicht selbst signiert, von einer unbekannten Stelle ausgestellt, abgelaufen oder auf einen anderen Servernamen ausgestellt. Wenn Sie einen eigenen Mailserver betreiben und ihm vertrauen, setzen Sie oben das Häkchen bei „{box}“ und testen Sie erneut.',
  fr: 'Le certificat de sécurité du serveur de messagerie n’a pas pu être vérifié : il est peut-être auto-signé, émis par une autorité inconnue, expiré ou établi pour un autre nom de serveur. Si vous utilisez votre propre serveur et lui faites confiance, cochez « {box} » ci-dessus et testez de nouveau.',
  es: 'No se pudo verificar el certificado de seguridad del servidor de correo: puede ser autofirmado, emitido por una autoridad desconocida, estar caducado o estar emitido para otro nombre de servidor. Si usas tu propio servidor y confías en él, marca «{box}» arriba y vuelve a probar.',
  tr: 'Posta sunucusunun güvenlik sertifikası doğrulanamadı: kendinden imzalı, bilinmeyen bir kuruluşça verilmiş, süresi dolmuş ya da başka bir sunucu adına düzenlenmiş olabilir. Kendi posta sunucunuzu kullanıyor ve ona güveniyorsanız yukarıdaki “{box}” kutusunu işaretleyip yeniden test edin.',
  zh: '无法验证邮件服务器的安全证书：它可能是自签名的、由未知机构颁发的、已过期，或是为其他服务器名称颁发的。如果您使用的是自建邮件服务器并信任它，请勾选上方的“{box}”，然后重新测试。',
};

/** The sentence for failures that look internal, per language. */
export const GENERAL_ERROR_TEXT = {
  en: 'An unexpected error occurred. Please try again. If the problem persists, copy the details from the debug log.',
  de: 'Ein unerwarteter Fehler ist aufgetreten. Bitte versuchen Sie es erneut. Wenn das Problem bleibt, kopieren Sie die Details aus dem Debug-Protokoll.',
  fr: 'Une erreur inattendue s’est produite. Veuillez réessayer. Si le problème persiste, copiez les détails du journal de débogage.',
  es: 'Se ha producido un error inesperado. Vuelve a intentarlo. Si el problema continúa, copia los detalles del registro de depuración.',
  tr: 'Beklenmeyen bir hata oluştu. Lütfen tekrar deneyin. Sorun sürerse ayrıntıları hata ayıklama günlüğünden kopyalayın.',
  zh: '发生了意外错误。请重试。如果问题仍然存在，请从调试日志中复制详细信息。',
};
