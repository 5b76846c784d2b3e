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
    phrase: 'hostname verification failed',
    en: 'The security certificate of the mail server could not be verified. This can indicate a network problem or an outdated server configuration. If you use your own mail server with a self-signed certificate, you can choose “Don’t check the certificate” for that account.',
    de: 'Das Sicherheitszertifikat des Mailservers konnte nicht überprüft werden. Das kann auf ein Netzwerkproblem oder eine veraltete Serverkonfiguration hindeuten. Wenn Sie einen eigenen Mailserver mit selbst signiertem Zertifikat betreiben, können Sie für dieses Konto „Zertifikat nicht prüfen“ wählen.',
    fr: 'Le certificat de sécurité du serveur de messagerie n’a pas pu être vérifié. Cela peut venir d’un problème de réseau ou d’une configuration de serveur obsolète. Si vous utilisez votre propre serveur avec un certificat auto-signé, vous pouvez choisir « Ne pas vérifier le certificat » pour ce compte.',
    es: 'No se pudo verificar el certificado de seguridad del servidor de correo. Puede deberse a un problema de red o a una configuración del servidor anticuada. Si usas tu propio servidor con un certificado autofirmado, puedes elegir «No comprobar el certificado» para esa cuenta.',
    tr: 'Posta sunucusunun güvenlik sertifikası doğrulanamadı. Bu bir ağ sorununa ya da eski bir sunucu yapılandırmasına işaret edebilir. Kendinden imzalı sertifikası olan kendi posta sunucunuzu kullanıyorsanız, bu hesap için “Sertifikayı denetleme” seçeneğini seçebilirsiniz.',
    zh: '无法验证邮件服务器的安全证书。这可能是网络问题或服务器配置过旧所致。如果您使用的是带自签名证书的自建邮件服务器，可以为该账户选择“不检查证书”。',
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

/** The sentence for failures that look internal, per language. */
export const GENERAL_ERROR_TEXT = {
  en: 'An unexpected error occurred. Please try again. If the problem persists, copy the details from the debug log.',
  de: 'Ein unerwarteter Fehler ist aufgetreten. Bitte versuchen Sie es erneut. Wenn das Problem bleibt, kopieren Sie die Details aus dem Debug-Protokoll.',
  fr: 'Une erreur inattendue s’est produite. Veuillez réessayer. Si le problème persiste, copiez les détails du journal de débogage.',
  es: 'Se ha producido un error inesperado. Vuelve a intentarlo. Si el problema continúa, copia los detalles del registro de depuración.',
  tr: 'Beklenmeyen bir hata oluştu. Lütfen tekrar deneyin. Sorun sürerse ayrıntıları hata ayıklama günlüğünden kopyalayın.',
  zh: '发生了意外错误。请重试。如果问题仍然存在，请从调试日志中复制详细信息。',
};
