// @ts-check
// The help panel's articles: a title and a content with the small help markup.

export default {
  helpArticle: {
    en: {
      'firstSteps.title': 'First steps',
      'firstSteps.content':
        'Quillbox guides you through a job in a few steps:\n\n- choose what to do\n- enter the source mailbox\n- choose the destination\n- let Quillbox check both ends, then start',
      'sourceSafe.title': 'Your source stays unchanged',
      'sourceSafe.content': 'Quillbox **only reads** your source mailbox. It never deletes, moves or marks a message there.',
      'choosingJobType.title': 'Move, back up or archive?',
      'choosingJobType.content':
        '**Move** copies your mail to another mailbox. **Back up** keeps a copy on this computer that later runs bring up to date. **Archive** keeps a lasting copy, for example before you free up space in your mailbox.',
      'migrationSetup.title': 'Setting up a move',
      'migrationSetup.content':
        'Enter the old mailbox as the source and the new one as the destination. Quillbox tests both sign-ins, checks the mailboxes and then copies folder by folder. Messages already at the destination are skipped.',
      'backupArchive.title': 'Backup and archive',
      'backupArchive.content':
        'Quillbox saves your mail into a folder on this computer, as EML (one file per e-mail) or MBOX (one file per folder). You can pack the result into a ZIP file or an encrypted archive.',
      'recoveryCode.title': 'The recovery code',
      'recoveryCode.content':
        'A recovery code opens your encrypted archive if you forget its password. It is shown **only once**: copy, save or print it and keep it apart from the archive.',
      'explorer.title': 'Open & Search',
      'explorer.content':
        'Open & Search reads EML, MBOX, MSG, PST, OST and OLM files as well as ZIP and encrypted archives, and lets you search and print the messages — nothing is sent anywhere.',
      'openBackup.title': 'Opening a backup',
      'openBackup.content':
        'Open the backup folder, a ZIP file or an encrypted archive in Open & Search. For an encrypted archive you need its password or the recovery code.',
      'verificationReport.title': 'The verification report',
      'verificationReport.content':
        'After every job Quillbox counts and checks what was copied. The report lists each folder and names any messages that are missing.',
      'jobStopped.title': 'A job stopped',
      'jobStopped.content':
        'A stopped or failed job loses nothing that was already copied. Start it again and it carries on where it ended.',
      'savedJobs.title': 'Saved jobs',
      'savedJobs.content':
        'Save a job to run it again later with one click. Passwords are saved only if you want, and then encrypted on this computer.',
      'largeView.title': 'Large view',
      'largeView.content': 'Large view shows bigger text and buttons and a short help note on every step. Switch it on under Settings.',
      'signInHelp.title': 'Help with signing in',
      'signInHelp.content':
        'Most sign-in problems have one of these causes:\n\n- the provider wants an **app password**\n- IMAP access is switched off\n- a typo in the address or password',
      'slowTransfer.title': 'Slow transfer',
      'slowTransfer.content':
        'Speed depends mostly on the mail servers, which limit how fast they hand out messages. Large mailboxes can take hours; the job can run in the background.',
      'support.title': 'Support',
      'support.content': 'If something does not work, copy the details from the debug log and write to us. We answer every message.',
    },
    de: {
      'firstSteps.title': 'Erste Schritte',
      'firstSteps.content':
        'Quillbox führt Sie in wenigen Schritten durch einen Auftrag:\n\n- wählen, was geschehen soll\n- das Quellpostfach eingeben\n- das Ziel wählen\n- beide Seiten prüfen lassen, dann starten',
      'sourceSafe.title': 'Ihre Quelle bleibt unverändert',
      'sourceSafe.content': 'Quillbox **liest** Ihr Quellpostfach **nur**. Es löscht, verschiebt oder markiert dort keine Nachricht.',
      'choosingJobType.title': 'Umziehen, sichern oder archivieren?',
      'choosingJobType.content':
        '**Umziehen** kopiert Ihre E-Mails in ein anderes Postfach. **Sichern** legt eine Kopie auf diesem Computer an, die spätere Läufe aktualisieren. **Archivieren** bewahrt eine dauerhafte Kopie auf, etwa bevor Sie Platz im Postfach schaffen.',
      'migrationSetup.title': 'Einen Umzug einrichten',
      'migrationSetup.content':
        'Geben Sie das alte Postfach als Quelle und das neue als Ziel ein. Quillbox testet beide Anmeldungen, prüft die Postfächer und kopiert dann Ordner für Ordner. Nachrichten, die schon im Ziel liegen, werden übersprungen.',
      'backupArchive.title': 'Sicherung und Archiv',
      'backupArchive.content':
        'Quillbox speichert Ihre E-Mails in einem Ordner auf diesem Computer, als EML (eine Datei pro E-Mail) oder MBOX (eine Datei pro Ordner). Das Ergebnis können Sie als ZIP-Datei oder verschlüsseltes Archiv verpacken.',
      'recoveryCode.title': 'Der Wiederherstellungscode',
      'recoveryCode.content':
        'Ein Wiederherstellungscode öffnet Ihr verschlüsseltes Archiv, falls Sie das Passwort vergessen. Er wird **nur einmal** angezeigt: Kopieren, speichern oder drucken Sie ihn und bewahren Sie ihn getrennt vom Archiv auf.',
      'explorer.title': 'Öffnen & Suchen',
      'explorer.content':
        'Öffnen & Suchen liest EML-, MBOX-, MSG-, PST-, OST- und OLM-Dateien sowie ZIP- und verschlüsselte Archive; Sie können die Nachrichten durchsuchen und drucken – nichts wird irgendwohin gesendet.',
      'openBackup.title': 'Eine Sicherung öffnen',
      'openBackup.content':
        'Öffnen Sie den Sicherungsordner, eine ZIP-Datei oder ein verschlüsseltes Archiv in Öffnen & Suchen. Für ein verschlüsseltes Archiv brauchen Sie sein Passwort oder den Wiederherstellungscode.',
      'verificationReport.title': 'Der Prüfbericht',
      'verificationReport.content':
        'Nach jedem Auftrag zählt und prüft Quillbox, was kopiert wurde. Der Bericht führt jeden Ordner auf und nennt fehlende Nachrichten.',
      'jobStopped.title': 'Ein Auftrag wurde angehalten',
      'jobStopped.content':
        'Ein angehaltener oder fehlgeschlagener Auftrag verliert nichts, was schon kopiert ist. Starten Sie ihn erneut, dann macht er dort weiter.',
      'savedJobs.title': 'Gespeicherte Aufträge',
      'savedJobs.content':
        'Speichern Sie einen Auftrag, um ihn später mit einem Klick erneut auszuführen. Passwörter werden nur auf Wunsch gespeichert, dann verschlüsselt auf diesem Computer.',
      'largeView.title': 'Große Ansicht',
      'largeView.content':
        'Die große Ansicht zeigt größere Schrift und Schaltflächen und bei jedem Schritt einen kurzen Hilfetext. Sie schalten sie unter Einstellungen ein.',
      'signInHelp.title': 'Hilfe bei der Anmeldung',
      'signInHelp.content':
        'Die meisten Anmeldeprobleme haben eine dieser Ursachen:\n\n- der Anbieter verlangt ein **App-Passwort**\n- der IMAP-Zugang ist ausgeschaltet\n- ein Tippfehler in Adresse oder Passwort',
      'slowTransfer.title': 'Langsame Übertragung',
      'slowTransfer.content':
        'Das Tempo hängt vor allem von den Mailservern ab, die begrenzen, wie schnell sie Nachrichten herausgeben. Große Postfächer können Stunden dauern; der Auftrag kann im Hintergrund laufen.',
      'support.title': 'Support',
      'support.content':
        'Wenn etwas nicht funktioniert, kopieren Sie die Details aus dem Debug-Protokoll und schreiben Sie uns. Wir beantworten jede Nachricht.',
    },
    fr: {
      'firstSteps.title': 'Premiers pas',
      'firstSteps.content':
        'Quillbox vous guide en quelques étapes :\n\n- choisir la tâche\n- saisir la boîte source\n- choisir la destination\n- laisser Quillbox vérifier les deux côtés, puis lancer',
      'sourceSafe.title': 'Votre source reste intacte',
      'sourceSafe.content':
        'Quillbox **se contente de lire** votre boîte source. Il n’y supprime, ne déplace et ne marque jamais aucun message.',
      'choosingJobType.title': 'Transférer, sauvegarder ou archiver ?',
      'choosingJobType.content':
        '**Transférer** copie vos e-mails vers une autre boîte. **Sauvegarder** garde sur cet ordinateur une copie que les exécutions suivantes mettent à jour. **Archiver** conserve une copie durable, par exemple avant de libérer de l’espace.',
      'migrationSetup.title': 'Préparer un transfert',
      'migrationSetup.content':
        'Saisissez l’ancienne boîte comme source et la nouvelle comme destination. Quillbox teste les deux connexions, vérifie les boîtes puis copie dossier par dossier. Les messages déjà présents à destination sont ignorés.',
      'backupArchive.title': 'Sauvegarde et archive',
      'backupArchive.content':
        'Quillbox enregistre vos e-mails dans un dossier de cet ordinateur, en EML (un fichier par e-mail) ou en MBOX (un fichier par dossier). Vous pouvez ensuite en faire un fichier ZIP ou une archive chiffrée.',
      'recoveryCode.title': 'Le code de récupération',
      'recoveryCode.content':
        'Un code de récupération ouvre votre archive chiffrée si vous oubliez son mot de passe. Il n’est affiché **qu’une seule fois** : copiez-le, enregistrez-le ou imprimez-le et gardez-le à part de l’archive.',
      'explorer.title': 'Ouvrir et rechercher',
      'explorer.content':
        'Ouvrir et rechercher lit les fichiers EML, MBOX, MSG, PST, OST et OLM ainsi que les archives ZIP et chiffrées ; vous pouvez y chercher et imprimer les messages, sans rien envoyer nulle part.',
      'openBackup.title': 'Ouvrir une sauvegarde',
      'openBackup.content':
        'Ouvrez le dossier de sauvegarde, un fichier ZIP ou une archive chiffrée dans Ouvrir et rechercher. Pour une archive chiffrée, il faut son mot de passe ou le code de récupération.',
      'verificationReport.title': 'Le rapport de vérification',
      'verificationReport.content':
        'Après chaque tâche, Quillbox compte et vérifie ce qui a été copié. Le rapport détaille chaque dossier et nomme les messages manquants.',
      'jobStopped.title': 'Une tâche s’est arrêtée',
      'jobStopped.content':
        'Une tâche arrêtée ou échouée ne perd rien de ce qui a déjà été copié. Relancez-la : elle reprend là où elle s’est arrêtée.',
      'savedJobs.title': 'Tâches enregistrées',
      'savedJobs.content':
        'Enregistrez une tâche pour la relancer plus tard en un clic. Les mots de passe ne sont enregistrés que si vous le souhaitez, chiffrés sur cet ordinateur.',
      'largeView.title': 'Affichage agrandi',
      'largeView.content':
        'L’affichage agrandi montre un texte et des boutons plus grands et une courte aide à chaque étape. Activez-le dans les Réglages.',
      'signInHelp.title': 'Aide à la connexion',
      'signInHelp.content':
        'La plupart des problèmes de connexion ont l’une de ces causes :\n\n- le fournisseur exige un **mot de passe d’application**\n- l’accès IMAP est désactivé\n- une faute de frappe dans l’adresse ou le mot de passe',
      'slowTransfer.title': 'Transfert lent',
      'slowTransfer.content':
        'La vitesse dépend surtout des serveurs de messagerie, qui limitent leur débit. Les grosses boîtes peuvent prendre des heures ; la tâche peut tourner en arrière-plan.',
      'support.title': 'Assistance',
      'support.content':
        'Si quelque chose ne fonctionne pas, copiez les détails du journal de débogage et écrivez-nous. Nous répondons à chaque message.',
    },
    es: {
      'firstSteps.title': 'Primeros pasos',
      'firstSteps.content':
        'Quillbox te guía por una tarea en pocos pasos:\n\n- elige qué hacer\n- introduce el buzón de origen\n- elige el destino\n- deja que Quillbox compruebe ambos lados y empieza',
      'sourceSafe.title': 'Tu origen no cambia',
      'sourceSafe.content': 'Quillbox **solo lee** tu buzón de origen. Nunca borra, mueve ni marca ningún mensaje en él.',
      'choosingJobType.title': '¿Trasladar, respaldar o archivar?',
      'choosingJobType.content':
        '**Trasladar** copia tu correo a otro buzón. **Respaldar** guarda en este ordenador una copia que las siguientes ejecuciones actualizan. **Archivar** conserva una copia duradera, por ejemplo antes de liberar espacio en el buzón.',
      'migrationSetup.title': 'Preparar un traslado',
      'migrationSetup.content':
        'Introduce el buzón antiguo como origen y el nuevo como destino. Quillbox prueba ambos inicios de sesión, comprueba los buzones y copia carpeta por carpeta. Los mensajes que ya están en el destino se omiten.',
      'backupArchive.title': 'Respaldo y archivo',
      'backupArchive.content':
        'Quillbox guarda tu correo en una carpeta de este ordenador, en EML (un archivo por correo) o MBOX (un archivo por carpeta). Puedes empaquetar el resultado en un ZIP o en un archivo cifrado.',
      'recoveryCode.title': 'El código de recuperación',
      'recoveryCode.content':
        'Un código de recuperación abre tu archivo cifrado si olvidas la contraseña. Se muestra **una sola vez**: cópialo, guárdalo o imprímelo y consérvalo separado del archivo.',
      'explorer.title': 'Abrir y buscar',
      'explorer.content':
        'Abrir y buscar lee archivos EML, MBOX, MSG, PST, OST y OLM, además de archivos ZIP y cifrados, y te permite buscar e imprimir los mensajes; no se envía nada a ninguna parte.',
      'openBackup.title': 'Abrir un respaldo',
      'openBackup.content':
        'Abre la carpeta del respaldo, un ZIP o un archivo cifrado en Abrir y buscar. Para un archivo cifrado necesitas su contraseña o el código de recuperación.',
      'verificationReport.title': 'El informe de verificación',
      'verificationReport.content':
        'Tras cada tarea, Quillbox cuenta y comprueba lo copiado. El informe recorre cada carpeta y nombra los mensajes que falten.',
      'jobStopped.title': 'Una tarea se detuvo',
      'jobStopped.content': 'Una tarea detenida o fallida no pierde nada de lo ya copiado. Vuelve a iniciarla y continuará donde se quedó.',
      'savedJobs.title': 'Tareas guardadas',
      'savedJobs.content':
        'Guarda una tarea para repetirla más tarde con un clic. Las contraseñas solo se guardan si quieres, y cifradas en este ordenador.',
      'largeView.title': 'Vista grande',
      'largeView.content': 'La vista grande muestra texto y botones más grandes y una breve ayuda en cada paso. Actívala en Ajustes.',
      'signInHelp.title': 'Ayuda para iniciar sesión',
      'signInHelp.content':
        'La mayoría de los problemas de inicio de sesión tienen una de estas causas:\n\n- el proveedor pide una **contraseña de aplicación**\n- el acceso IMAP está desactivado\n- una errata en la dirección o la contraseña',
      'slowTransfer.title': 'Transferencia lenta',
      'slowTransfer.content':
        'La velocidad depende sobre todo de los servidores de correo, que limitan lo rápido que entregan los mensajes. Los buzones grandes pueden tardar horas; la tarea puede seguir en segundo plano.',
      'support.title': 'Soporte',
      'support.content':
        'Si algo no funciona, copia los detalles del registro de depuración y escríbenos. Respondemos a todos los mensajes.',
    },
    tr: {
      'firstSteps.title': 'İlk adımlar',
      'firstSteps.content':
        'Quillbox bir görevde size birkaç adımda rehberlik eder:\n\n- ne yapılacağını seçin\n- kaynak posta kutusunu girin\n- hedefi seçin\n- Quillbox iki tarafı denetlesin, sonra başlatın',
      'sourceSafe.title': 'Kaynağınız değişmez',
      'sourceSafe.content': 'Quillbox kaynak posta kutunuzu **yalnızca okur**. Oradaki hiçbir iletiyi silmez, taşımaz veya işaretlemez.',
      'choosingJobType.title': 'Taşıma, yedekleme mi arşiv mi?',
      'choosingJobType.content':
        '**Taşıma** e-postalarınızı başka bir posta kutusuna kopyalar. **Yedekleme** bu bilgisayarda sonraki çalıştırmaların güncellediği bir kopya tutar. **Arşiv** kalıcı bir kopya saklar; örneğin posta kutunuzda yer açmadan önce.',
      'migrationSetup.title': 'Taşımayı hazırlama',
      'migrationSetup.content':
        'Eski posta kutusunu kaynak, yenisini hedef olarak girin. Quillbox iki oturum açmayı da sınar, posta kutularını denetler ve klasör klasör kopyalar. Hedefte zaten olan iletiler atlanır.',
      'backupArchive.title': 'Yedekleme ve arşiv',
      'backupArchive.content':
        'Quillbox e-postalarınızı bu bilgisayardaki bir klasöre EML (her e-posta için bir dosya) ya da MBOX (her klasör için bir dosya) olarak kaydeder. Sonucu bir ZIP dosyası veya şifreli arşiv olarak paketleyebilirsiniz.',
      'recoveryCode.title': 'Kurtarma kodu',
      'recoveryCode.content':
        'Kurtarma kodu, parolasını unutursanız şifreli arşivinizi açar. **Yalnızca bir kez** gösterilir: kopyalayın, kaydedin ya da yazdırın ve arşivden ayrı saklayın.',
      'explorer.title': 'Aç ve ara',
      'explorer.content':
        'Aç ve ara; EML, MBOX, MSG, PST, OST ve OLM dosyalarını, ayrıca ZIP ve şifreli arşivleri okur; iletileri arayıp yazdırabilirsiniz. Hiçbir şey bir yere gönderilmez.',
      'openBackup.title': 'Bir yedeği açma',
      'openBackup.content':
        'Yedek klasörünü, bir ZIP dosyasını ya da şifreli arşivi Aç ve ara içinde açın. Şifreli arşiv için parolası veya kurtarma kodu gerekir.',
      'verificationReport.title': 'Doğrulama raporu',
      'verificationReport.content':
        'Her görevden sonra Quillbox kopyalananları sayar ve denetler. Rapor her klasörü listeler ve eksik iletileri belirtir.',
      'jobStopped.title': 'Bir görev durdu',
      'jobStopped.content':
        'Durdurulan ya da başarısız olan bir görev, kopyalanmış hiçbir şeyi kaybetmez. Yeniden başlatın; kaldığı yerden devam eder.',
      'savedJobs.title': 'Kayıtlı görevler',
      'savedJobs.content':
        'Bir görevi kaydedin, daha sonra tek tıkla yeniden çalıştırın. Parolalar yalnızca isterseniz, bu bilgisayarda şifreli olarak kaydedilir.',
      'largeView.title': 'Büyük görünüm',
      'largeView.content':
        'Büyük görünüm daha büyük yazı ve düğmeler ile her adımda kısa bir yardım notu gösterir. Ayarlar’dan açabilirsiniz.',
      'signInHelp.title': 'Oturum açma yardımı',
      'signInHelp.content':
        'Oturum açma sorunlarının çoğunun nedeni şunlardan biridir:\n\n- sağlayıcı bir **uygulama parolası** istiyor\n- IMAP erişimi kapalı\n- adreste veya parolada yazım hatası',
      'slowTransfer.title': 'Yavaş aktarım',
      'slowTransfer.content':
        'Hız büyük ölçüde, iletileri ne kadar hızlı verdiklerini sınırlayan posta sunucularına bağlıdır. Büyük posta kutuları saatler sürebilir; görev arka planda çalışabilir.',
      'support.title': 'Destek',
      'support.content': 'Bir şey çalışmazsa hata ayıklama günlüğündeki ayrıntıları kopyalayıp bize yazın. Her mesaja yanıt veriyoruz.',
    },
    zh: {
      'firstSteps.title': '第一步',
      'firstSteps.content':
        'Quillbox 通过几个步骤引导您完成任务：\n\n- 选择要做什么\n- 输入源邮箱\n- 选择目标\n- 让 Quillbox 检查两端，然后开始',
      'sourceSafe.title': '源邮箱保持不变',
      'sourceSafe.content': 'Quillbox **只读取**您的源邮箱，绝不会删除、移动或标记其中的任何邮件。',
      'choosingJobType.title': '迁移、备份还是归档？',
      'choosingJobType.content':
        '**迁移**将邮件复制到另一个邮箱。**备份**在这台电脑上保存一份副本，以后的运行会更新它。**归档**保存一份长期副本，例如在清理邮箱空间之前。',
      'migrationSetup.title': '设置迁移',
      'migrationSetup.content':
        '将旧邮箱设为来源、新邮箱设为目标。Quillbox 会测试两边的登录、检查邮箱，然后逐个文件夹复制。目标中已有的邮件会被跳过。',
      'backupArchive.title': '备份与归档',
      'backupArchive.content':
        'Quillbox 将邮件保存到这台电脑上的文件夹中，格式为 EML（每封邮件一个文件）或 MBOX（每个文件夹一个文件）。您可以把结果打包为 ZIP 文件或加密归档。',
      'recoveryCode.title': '恢复码',
      'recoveryCode.content': '如果忘记密码，恢复码可以打开您的加密归档。它**只显示一次**：请复制、保存或打印，并与归档分开保管。',
      'explorer.title': '打开与搜索',
      'explorer.content':
        '“打开与搜索”可读取 EML、MBOX、MSG、PST、OST 和 OLM 文件以及 ZIP 和加密归档，您可以搜索和打印邮件——不会向任何地方发送数据。',
      'openBackup.title': '打开备份',
      'openBackup.content': '在“打开与搜索”中打开备份文件夹、ZIP 文件或加密归档。加密归档需要其密码或恢复码。',
      'verificationReport.title': '验证报告',
      'verificationReport.content': '每个任务结束后，Quillbox 都会清点并检查已复制的内容。报告列出每个文件夹，并指出缺失的邮件。',
      'jobStopped.title': '任务已停止',
      'jobStopped.content': '已停止或失败的任务不会丢失已复制的内容。重新启动后，它会从中断处继续。',
      'savedJobs.title': '已保存的任务',
      'savedJobs.content': '保存任务后，以后只需点击一下即可再次运行。密码仅在您愿意时保存，并加密存放在这台电脑上。',
      'largeView.title': '大字视图',
      'largeView.content': '大字视图会显示更大的文字和按钮，并在每一步显示简短的帮助说明。可在“设置”中开启。',
      'signInHelp.title': '登录帮助',
      'signInHelp.content':
        '大多数登录问题由以下原因之一造成：\n\n- 服务商要求使用**应用专用密码**\n- IMAP 访问已关闭\n- 地址或密码输入有误',
      'slowTransfer.title': '传输缓慢',
      'slowTransfer.content': '速度主要取决于邮件服务器，它们会限制邮件的发送速度。大型邮箱可能需要数小时；任务可以在后台运行。',
      'support.title': '支持',
      'support.content': '如果有问题，请从调试日志中复制详细信息并给我们写信。我们会回复每一封来信。',
    },
  },
};
