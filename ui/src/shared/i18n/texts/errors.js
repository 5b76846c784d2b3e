// @ts-check
// Texts for failures: native error codes, sign-in problems and exports.

export default {
  errors: {
    en: {
      plainFolderMixedFormats: 'The folder was not deleted: it holds both EML and MBOX files. Delete it yourself if you no longer need it.',
      plainFolderHoldsArchives:
        'The folder was not deleted: it also holds ZIP or encrypted archive files. Move them out first, then you can delete the folder.',
      diskFull:
        'There is not enough space left on the drive ({free} free). The job was stopped. Free up some space and try again. A backup carries on where it stopped.',
      diskFullNoAmount:
        'There is not enough space left on the drive. The job was stopped. Free up some space and try again. A backup carries on where it stopped.',
      dateFilterInvalid: 'A date filter is not valid. Check the dates in the options.',
      passwordTooShort: 'The password is too short. Use at least 8 characters.',
      folderNotFromSession:
        'Quillbox only deletes folders it created itself in this session. If you want, you can delete this folder yourself in Finder or Explorer.',
      runCheckAgain: 'The mailbox check is missing or no longer matches your selection. Go back to step 3 and run the check again.',
      vaultDamaged:
        'The password vault is damaged or cannot be read. Your jobs are not affected. You can reset the saved passwords and enter them again afterwards.',
      vaultKeystoreMissing:
        'The system keyring that unlocks your saved passwords is not available. Your jobs are not affected; enter the passwords again or reset the saved passwords.',
      writeFailed:
        'Quillbox could not write to the folder “{folder}”. The job was stopped. Check that the folder is still reachable (for example a USB drive or network drive) and that you are allowed to save there, then try again. A backup continues where it stopped.',
      importFileInvalid: 'This is not a valid Quillbox export file, or it was made by a newer version.',
      importFileTooLarge: 'The file is too large for a Quillbox export file (5 MB at most). Choose the right .quillbox file.',
      fileNotRead: 'The file could not be read. Check that it still exists and try again.',
      busy: 'An archive is being made already. Wait until it is finished, then try again.',
    },
    de: {
      plainFolderMixedFormats:
        'Der Ordner wurde nicht gelöscht: Er enthält EML- und MBOX-Dateien zugleich. Löschen Sie ihn selbst, wenn Sie ihn nicht mehr brauchen.',
      plainFolderHoldsArchives:
        'Der Ordner wurde nicht gelöscht: Er enthält auch ZIP- oder verschlüsselte Archivdateien. Verschieben Sie diese zuerst, dann können Sie den Ordner löschen.',
      diskFull:
        'Auf dem Laufwerk ist nicht mehr genug Platz ({free} frei). Der Auftrag wurde angehalten. Schaffen Sie Platz und versuchen Sie es erneut. Eine Sicherung macht dort weiter, wo sie aufgehört hat.',
      diskFullNoAmount:
        'Auf dem Laufwerk ist nicht mehr genug Platz. Der Auftrag wurde angehalten. Schaffen Sie Platz und versuchen Sie es erneut. Eine Sicherung macht dort weiter, wo sie aufgehört hat.',
      dateFilterInvalid: 'Ein Datumsfilter ist ungültig. Prüfen Sie die Daten in den Optionen.',
      passwordTooShort: 'Das Passwort ist zu kurz. Verwenden Sie mindestens 8 Zeichen.',
      folderNotFromSession:
        'Quillbox löscht nur Ordner, die es in dieser Sitzung selbst angelegt hat. Wenn Sie möchten, können Sie diesen Ordner selbst im Dateimanager löschen.',
      runCheckAgain:
        'Die Postfachprüfung fehlt oder passt nicht mehr zu Ihrer Auswahl. Gehen Sie zurück zu Schritt 3 und starten Sie die Prüfung erneut.',
      vaultDamaged:
        'Der Passwort-Tresor ist beschädigt oder nicht lesbar. Ihre Aufträge sind davon nicht betroffen. Sie können die gespeicherten Passwörter zurücksetzen und danach neu eingeben.',
      vaultKeystoreMissing:
        'Der Schlüsselbund des Systems, der Ihre gespeicherten Passwörter entsperrt, ist nicht verfügbar. Ihre Aufträge bleiben erhalten; geben Sie die Passwörter neu ein oder setzen Sie die gespeicherten Passwörter zurück.',
      writeFailed:
        'Quillbox konnte nicht in den Ordner „{folder}“ schreiben. Der Auftrag wurde angehalten. Prüfen Sie, ob der Ordner noch erreichbar ist (zum Beispiel ein USB- oder Netzlaufwerk) und ob Sie dort speichern dürfen, und versuchen Sie es dann erneut. Eine Sicherung macht dort weiter, wo sie aufgehört hat.',
      importFileInvalid: 'Das ist keine gültige Quillbox-Exportdatei, oder sie stammt aus einer neueren Version.',
      importFileTooLarge: 'Die Datei ist für eine Quillbox-Exportdatei zu groß (höchstens 5 MB). Wählen Sie die richtige .quillbox-Datei.',
      fileNotRead: 'Die Datei konnte nicht gelesen werden. Prüfen Sie, ob sie noch vorhanden ist, und versuchen Sie es erneut.',
      busy: 'Es wird bereits ein Archiv erstellt. Warten Sie, bis es fertig ist, und versuchen Sie es dann erneut.',
    },
    fr: {
      plainFolderMixedFormats:
        'Le dossier n’a pas été supprimé : il contient à la fois des fichiers EML et MBOX. Supprimez-le vous-même si vous n’en avez plus besoin.',
      plainFolderHoldsArchives:
        'Le dossier n’a pas été supprimé : il contient aussi des archives ZIP ou chiffrées. Déplacez-les d’abord, puis vous pourrez supprimer le dossier.',
      diskFull:
        'Il ne reste plus assez d’espace sur le disque ({free} libres). La tâche a été arrêtée. Libérez de l’espace et réessayez. Une sauvegarde reprend là où elle s’est arrêtée.',
      diskFullNoAmount:
        'Il ne reste plus assez d’espace sur le disque. La tâche a été arrêtée. Libérez de l’espace et réessayez. Une sauvegarde reprend là où elle s’est arrêtée.',
      dateFilterInvalid: 'Un filtre de date n’est pas valide. Vérifiez les dates dans les options.',
      passwordTooShort: 'Le mot de passe est trop court. Utilisez au moins 8 caractères.',
      folderNotFromSession:
        'Quillbox ne supprime que les dossiers qu’il a créés lui-même pendant cette session. Vous pouvez supprimer ce dossier vous-même dans le gestionnaire de fichiers.',
      runCheckAgain:
        'La vérification de la boîte manque ou ne correspond plus à votre sélection. Revenez à l’étape 3 et relancez la vérification.',
      vaultDamaged:
        'Le coffre des mots de passe est endommagé ou illisible. Vos tâches ne sont pas concernées. Vous pouvez réinitialiser les mots de passe enregistrés puis les saisir de nouveau.',
      vaultKeystoreMissing:
        'Le trousseau du système qui déverrouille vos mots de passe enregistrés n’est pas disponible. Vos tâches sont conservées ; saisissez de nouveau les mots de passe ou réinitialisez-les.',
      writeFailed:
        'Quillbox n’a pas pu écrire dans le dossier « {folder} ». La tâche a été arrêtée. Vérifiez que le dossier est toujours accessible (par exemple une clé USB ou un lecteur réseau) et que vous avez le droit d’y enregistrer, puis réessayez. Une sauvegarde reprend là où elle s’est arrêtée.',
      importFileInvalid: 'Ce n’est pas un fichier d’export Quillbox valide, ou il provient d’une version plus récente.',
      importFileTooLarge: 'Le fichier est trop volumineux pour un export Quillbox (5 Mo au maximum). Choisissez le bon fichier .quillbox.',
      fileNotRead: 'Le fichier n’a pas pu être lu. Vérifiez qu’il existe toujours et réessayez.',
      busy: 'Une archive est déjà en cours de création. Attendez qu’elle soit terminée, puis réessayez.',
    },
    es: {
      plainFolderMixedFormats:
        'La carpeta no se ha eliminado: contiene a la vez archivos EML y MBOX. Elimínala tú mismo si ya no la necesitas.',
      plainFolderHoldsArchives:
        'La carpeta no se ha eliminado: también contiene archivos ZIP o cifrados. Muévelos primero y después podrás eliminar la carpeta.',
      diskFull:
        'No queda espacio suficiente en la unidad ({free} libres). La tarea se ha detenido. Libera espacio y vuelve a intentarlo. Un respaldo continúa donde se quedó.',
      diskFullNoAmount:
        'No queda espacio suficiente en la unidad. La tarea se ha detenido. Libera espacio y vuelve a intentarlo. Un respaldo continúa donde se quedó.',
      dateFilterInvalid: 'Un filtro de fecha no es válido. Revisa las fechas en las opciones.',
      passwordTooShort: 'La contraseña es demasiado corta. Usa al menos 8 caracteres.',
      folderNotFromSession:
        'Quillbox solo elimina carpetas que ha creado él mismo en esta sesión. Si quieres, puedes eliminar esta carpeta tú mismo en el gestor de archivos.',
      runCheckAgain: 'Falta la comprobación del buzón o ya no coincide con tu selección. Vuelve al paso 3 y repite la comprobación.',
      vaultDamaged:
        'El almacén de contraseñas está dañado o no se puede leer. Tus tareas no se ven afectadas. Puedes restablecer las contraseñas guardadas e introducirlas de nuevo.',
      vaultKeystoreMissing:
        'El llavero del sistema que desbloquea tus contraseñas guardadas no está disponible. Tus tareas se conservan; introduce de nuevo las contraseñas o restablécelas.',
      writeFailed:
        'Quillbox no pudo escribir en la carpeta «{folder}». La tarea se ha detenido. Comprueba que la carpeta sigue accesible (por ejemplo, una unidad USB o de red) y que puedes guardar en ella, y vuelve a intentarlo. Un respaldo continúa donde se quedó.',
      importFileInvalid: 'No es un archivo de exportación de Quillbox válido, o procede de una versión más reciente.',
      importFileTooLarge:
        'El archivo es demasiado grande para una exportación de Quillbox (5 MB como máximo). Elige el archivo .quillbox correcto.',
      fileNotRead: 'No se pudo leer el archivo. Comprueba que sigue existiendo y vuelve a intentarlo.',
      busy: 'Ya se está creando un archivo. Espera a que termine y vuelve a intentarlo.',
    },
    tr: {
      plainFolderMixedFormats: 'Klasör silinmedi: içinde hem EML hem MBOX dosyaları var. Artık gerekmiyorsa klasörü kendiniz silin.',
      plainFolderHoldsArchives:
        'Klasör silinmedi: içinde ZIP veya şifreli arşiv dosyaları da var. Önce bunları taşıyın, ardından klasörü silebilirsiniz.',
      diskFull:
        'Sürücüde yeterli alan kalmadı ({free} boş). Görev durduruldu. Biraz yer açıp tekrar deneyin. Yedekleme kaldığı yerden devam eder.',
      diskFullNoAmount:
        'Sürücüde yeterli alan kalmadı. Görev durduruldu. Biraz yer açıp tekrar deneyin. Yedekleme kaldığı yerden devam eder.',
      dateFilterInvalid: 'Bir tarih filtresi geçersiz. Seçeneklerdeki tarihleri kontrol edin.',
      passwordTooShort: 'Parola çok kısa. En az 8 karakter kullanın.',
      folderNotFromSession:
        'Quillbox yalnızca bu oturumda kendi oluşturduğu klasörleri siler. İsterseniz bu klasörü dosya yöneticisinde kendiniz silebilirsiniz.',
      runCheckAgain: 'Posta kutusu denetimi eksik ya da seçiminize artık uymuyor. 3. adıma dönüp denetimi yeniden çalıştırın.',
      vaultDamaged:
        'Parola kasası hasarlı veya okunamıyor. Görevleriniz etkilenmez. Kayıtlı parolaları sıfırlayıp ardından yeniden girebilirsiniz.',
      vaultKeystoreMissing:
        'Kayıtlı parolalarınızın kilidini açan sistem anahtarlığı kullanılamıyor. Görevleriniz korunur; parolaları yeniden girin ya da kayıtlı parolaları sıfırlayın.',
      writeFailed:
        'Quillbox “{folder}” klasörüne yazamadı. Görev durduruldu. Klasöre hâlâ erişilebildiğini (örneğin USB veya ağ sürücüsü) ve oraya kaydetme izniniz olduğunu kontrol edip tekrar deneyin. Yedekleme kaldığı yerden devam eder.',
      importFileInvalid: 'Bu geçerli bir Quillbox dışa aktarma dosyası değil ya da daha yeni bir sürümle oluşturulmuş.',
      importFileTooLarge: 'Dosya bir Quillbox dışa aktarma dosyası için fazla büyük (en çok 5 MB). Doğru .quillbox dosyasını seçin.',
      fileNotRead: 'Dosya okunamadı. Hâlâ mevcut olduğunu kontrol edip tekrar deneyin.',
      busy: 'Zaten bir arşiv oluşturuluyor. Bitmesini bekleyip tekrar deneyin.',
    },
    zh: {
      plainFolderMixedFormats: '文件夹未被删除：其中同时包含 EML 和 MBOX 文件。如果不再需要，请自行删除。',
      plainFolderHoldsArchives: '文件夹未被删除：其中还包含 ZIP 或加密归档文件。请先将它们移走，然后再删除该文件夹。',
      diskFull: '磁盘空间不足（剩余 {free}）。任务已停止。请释放一些空间后重试。备份会从中断处继续。',
      diskFullNoAmount: '磁盘空间不足。任务已停止。请释放一些空间后重试。备份会从中断处继续。',
      dateFilterInvalid: '日期筛选无效。请检查选项中的日期。',
      passwordTooShort: '密码太短。请至少使用 8 个字符。',
      folderNotFromSession: 'Quillbox 只删除它在本次会话中自己创建的文件夹。如有需要，您可以在文件管理器中自行删除此文件夹。',
      runCheckAgain: '邮箱检查缺失或已与您的选择不符。请返回第 3 步重新运行检查。',
      vaultDamaged: '密码保险库已损坏或无法读取。您的任务不受影响。您可以重置已保存的密码，然后重新输入。',
      vaultKeystoreMissing: '用于解锁已保存密码的系统密钥环不可用。您的任务仍然保留；请重新输入密码或重置已保存的密码。',
      writeFailed:
        'Quillbox 无法写入文件夹“{folder}”。任务已停止。请检查该文件夹是否仍可访问（例如 U 盘或网络驱动器）以及您是否有权在其中保存，然后重试。备份会从中断处继续。',
      importFileInvalid: '这不是有效的 Quillbox 导出文件，或者它来自更新的版本。',
      importFileTooLarge: '该文件对于 Quillbox 导出文件来说太大（最大 5 MB）。请选择正确的 .quillbox 文件。',
      fileNotRead: '无法读取该文件。请检查它是否仍然存在，然后重试。',
      busy: '已有一个归档正在创建。请等待其完成后再试。',
    },
  },
  loginError: {
    en: {
      authFailed: 'The sign-in was not accepted. Check password and user name — easiest by signing in once to your provider’s webmail.',
      appPasswordRequired:
        'Your provider does not accept your normal password here. You need an app password — the steps are under “How to”.',
      imapDisabled: 'IMAP access is switched off for this account. Switch it on in your provider’s webmail settings, then try again.',
      oauthRequired: 'This account does not allow sign-in with a password. Use “Sign in with Microsoft” instead.',
      adminPolicy: 'Your organisation’s administrator has not allowed this sign-in. Ask them to approve Quillbox or IMAP access.',
      locked: 'Your account is temporarily locked or there were too many attempts. Wait about 30 minutes and try again.',
      tls: 'The secure connection to the server could not be set up. Check that port and encryption match (993 with SSL/TLS, 143 with STARTTLS) and that your computer’s clock is right.',
      unreachable: 'The mail server cannot be reached. Check your internet connection and the server address.',
      'provider.gmail':
        'Gmail did not accept the sign-in. Gmail needs an app password (16 letters) with 2-step verification switched on — the steps are under “How to”.',
      'provider.yahoo':
        'Yahoo did not accept the sign-in. Yahoo needs an app password, created under Account security — the steps are under “How to”.',
      'provider.icloud':
        'iCloud did not accept the sign-in. iCloud Mail needs an app-specific password from your Apple Account — the steps are under “How to”.',
      'provider.gmx':
        'GMX did not accept the sign-in. Switch on IMAP in the GMX settings and use an app password if two-factor sign-in is on — the steps are under “How to”.',
      'provider.webde':
        'WEB.DE did not accept the sign-in. Switch on IMAP in the WEB.DE settings and use an app password if two-factor sign-in is on — the steps are under “How to”.',
      'provider.tonline':
        'Telekom did not accept the sign-in. t-online.de needs its own e-mail password, set in the Telekom mail centre — the steps are under “How to”.',
      'provider.protonmail':
        'Proton Mail did not accept the sign-in. Proton works only through Proton Mail Bridge, with the password the Bridge shows — the steps are under “How to”.',
      'provider.zoho':
        'Zoho did not accept the sign-in. Switch on IMAP access in Zoho Mail’s settings; with two-factor sign-in use an app password.',
      'provider.posteo': 'Posteo did not accept the sign-in. Use your full Posteo address as user name and your Posteo password.',
      'provider.mailboxorg':
        'mailbox.org did not accept the sign-in. Use your full address as user name; with two-factor sign-in you need an app password.',
      'provider.freenet':
        'freenet did not accept the sign-in. Switch on access by mail programs (IMAP) in the freenet settings, then try again.',
      'provider.bluewin':
        'Bluewin did not accept the sign-in. Swisscom needs a separate e-mail password for mail programs — the steps are under “How to”.',
      'provider.infomaniak':
        'Infomaniak did not accept the sign-in. With two-factor sign-in you need an app password — the steps are under “How to”.',
    },
    de: {
      authFailed:
        'Die Anmeldung wurde nicht akzeptiert. Prüfen Sie Passwort und Benutzernamen – am einfachsten, indem Sie sich einmal im Webmail Ihres Anbieters anmelden.',
      appPasswordRequired:
        'Ihr Anbieter akzeptiert hier Ihr normales Passwort nicht. Sie brauchen ein App-Passwort – die Schritte stehen unter „Anleitung“.',
      imapDisabled:
        'Der IMAP-Zugang ist für dieses Konto ausgeschaltet. Schalten Sie ihn in den Webmail-Einstellungen Ihres Anbieters ein und versuchen Sie es erneut.',
      oauthRequired: 'Dieses Konto erlaubt keine Anmeldung mit Passwort. Verwenden Sie stattdessen „Mit Microsoft anmelden“.',
      adminPolicy:
        'Der Administrator Ihrer Organisation hat diese Anmeldung nicht erlaubt. Bitten Sie ihn, Quillbox oder den IMAP-Zugang freizugeben.',
      locked:
        'Ihr Konto ist vorübergehend gesperrt, oder es gab zu viele Versuche. Warten Sie etwa 30 Minuten und versuchen Sie es erneut.',
      tls: 'Die sichere Verbindung zum Server kam nicht zustande. Prüfen Sie, ob Port und Verschlüsselung zusammenpassen (993 mit SSL/TLS, 143 mit STARTTLS) und ob die Uhr Ihres Computers stimmt.',
      unreachable: 'Der Mailserver ist nicht erreichbar. Prüfen Sie Ihre Internetverbindung und die Serveradresse.',
      'provider.gmail':
        'Gmail hat die Anmeldung abgelehnt. Gmail verlangt ein App-Passwort (16 Buchstaben) bei eingeschalteter Bestätigung in zwei Schritten – die Schritte stehen unter „Anleitung“.',
      'provider.yahoo':
        'Yahoo hat die Anmeldung abgelehnt. Yahoo verlangt ein App-Passwort, das Sie unter Kontosicherheit erstellen – die Schritte stehen unter „Anleitung“.',
      'provider.icloud':
        'iCloud hat die Anmeldung abgelehnt. iCloud Mail verlangt ein app-spezifisches Passwort aus Ihrem Apple Account – die Schritte stehen unter „Anleitung“.',
      'provider.gmx':
        'GMX hat die Anmeldung abgelehnt. Schalten Sie IMAP in den GMX-Einstellungen ein und nutzen Sie bei Zwei-Faktor-Anmeldung ein App-Passwort – die Schritte stehen unter „Anleitung“.',
      'provider.webde':
        'WEB.DE hat die Anmeldung abgelehnt. Schalten Sie IMAP in den WEB.DE-Einstellungen ein und nutzen Sie bei Zwei-Faktor-Anmeldung ein App-Passwort – die Schritte stehen unter „Anleitung“.',
      'provider.tonline':
        'Die Telekom hat die Anmeldung abgelehnt. t-online.de braucht ein eigenes E-Mail-Passwort, das Sie im Telekom Mail Center festlegen – die Schritte stehen unter „Anleitung“.',
      'provider.protonmail':
        'Proton Mail hat die Anmeldung abgelehnt. Proton funktioniert nur über Proton Mail Bridge, mit dem Passwort, das die Bridge anzeigt – die Schritte stehen unter „Anleitung“.',
      'provider.zoho':
        'Zoho hat die Anmeldung abgelehnt. Schalten Sie den IMAP-Zugang in den Zoho-Mail-Einstellungen ein; bei Zwei-Faktor-Anmeldung brauchen Sie ein App-Passwort.',
      'provider.posteo':
        'Posteo hat die Anmeldung abgelehnt. Verwenden Sie Ihre vollständige Posteo-Adresse als Benutzernamen und Ihr Posteo-Passwort.',
      'provider.mailboxorg':
        'mailbox.org hat die Anmeldung abgelehnt. Verwenden Sie Ihre vollständige Adresse als Benutzernamen; bei Zwei-Faktor-Anmeldung brauchen Sie ein App-Passwort.',
      'provider.freenet':
        'freenet hat die Anmeldung abgelehnt. Schalten Sie in den freenet-Einstellungen den Zugriff durch E-Mail-Programme (IMAP) ein und versuchen Sie es erneut.',
      'provider.bluewin':
        'Bluewin hat die Anmeldung abgelehnt. Swisscom verlangt für E-Mail-Programme ein separates E-Mail-Passwort – die Schritte stehen unter „Anleitung“.',
      'provider.infomaniak':
        'Infomaniak hat die Anmeldung abgelehnt. Bei Zwei-Faktor-Anmeldung brauchen Sie ein App-Passwort – die Schritte stehen unter „Anleitung“.',
    },
    fr: {
      authFailed:
        'La connexion a été refusée. Vérifiez le mot de passe et le nom d’utilisateur — le plus simple est de vous connecter une fois au webmail de votre fournisseur.',
      appPasswordRequired:
        'Votre fournisseur n’accepte pas ici votre mot de passe habituel. Il vous faut un mot de passe d’application — les étapes sont sous « Comment faire ».',
      imapDisabled:
        'L’accès IMAP est désactivé pour ce compte. Activez-le dans les réglages du webmail de votre fournisseur, puis réessayez.',
      oauthRequired: 'Ce compte n’autorise pas la connexion par mot de passe. Utilisez plutôt « Se connecter avec Microsoft ».',
      adminPolicy:
        'L’administrateur de votre organisation n’a pas autorisé cette connexion. Demandez-lui d’approuver Quillbox ou l’accès IMAP.',
      locked: 'Votre compte est temporairement bloqué ou il y a eu trop de tentatives. Attendez environ 30 minutes et réessayez.',
      tls: 'La connexion sécurisée au serveur n’a pas pu être établie. Vérifiez que le port et le chiffrement correspondent (993 avec SSL/TLS, 143 avec STARTTLS) et que l’horloge de votre ordinateur est juste.',
      unreachable: 'Le serveur de messagerie est injoignable. Vérifiez votre connexion Internet et l’adresse du serveur.',
      'provider.gmail':
        'Gmail a refusé la connexion. Gmail exige un mot de passe d’application (16 lettres) avec la validation en deux étapes activée — les étapes sont sous « Comment faire ».',
      'provider.yahoo':
        'Yahoo a refusé la connexion. Yahoo exige un mot de passe d’application, créé dans Sécurité du compte — les étapes sont sous « Comment faire ».',
      'provider.icloud':
        'iCloud a refusé la connexion. iCloud Mail exige un mot de passe pour application de votre compte Apple — les étapes sont sous « Comment faire ».',
      'provider.gmx':
        'GMX a refusé la connexion. Activez IMAP dans les réglages GMX et utilisez un mot de passe d’application si la double authentification est active — les étapes sont sous « Comment faire ».',
      'provider.webde':
        'WEB.DE a refusé la connexion. Activez IMAP dans les réglages WEB.DE et utilisez un mot de passe d’application si la double authentification est active — les étapes sont sous « Comment faire ».',
      'provider.tonline':
        'Telekom a refusé la connexion. t-online.de exige un mot de passe de messagerie distinct, défini dans le centre de messagerie Telekom — les étapes sont sous « Comment faire ».',
      'provider.protonmail':
        'Proton Mail a refusé la connexion. Proton ne fonctionne qu’avec Proton Mail Bridge et le mot de passe affiché par Bridge — les étapes sont sous « Comment faire ».',
      'provider.zoho':
        'Zoho a refusé la connexion. Activez l’accès IMAP dans les réglages de Zoho Mail ; avec la double authentification, utilisez un mot de passe d’application.',
      'provider.posteo':
        'Posteo a refusé la connexion. Utilisez votre adresse Posteo complète comme nom d’utilisateur et votre mot de passe Posteo.',
      'provider.mailboxorg':
        'mailbox.org a refusé la connexion. Utilisez votre adresse complète comme nom d’utilisateur ; avec la double authentification, il faut un mot de passe d’application.',
      'provider.freenet':
        'freenet a refusé la connexion. Activez l’accès par les logiciels de messagerie (IMAP) dans les réglages freenet, puis réessayez.',
      'provider.bluewin':
        'Bluewin a refusé la connexion. Swisscom exige un mot de passe e-mail distinct pour les logiciels de messagerie — les étapes sont sous « Comment faire ».',
      'provider.infomaniak':
        'Infomaniak a refusé la connexion. Avec la double authentification, il faut un mot de passe d’application — les étapes sont sous « Comment faire ».',
    },
    es: {
      authFailed:
        'No se aceptó el inicio de sesión. Revisa la contraseña y el nombre de usuario; lo más fácil es iniciar sesión una vez en el correo web de tu proveedor.',
      appPasswordRequired:
        'Tu proveedor no acepta aquí tu contraseña habitual. Necesitas una contraseña de aplicación; los pasos están en «Cómo hacerlo».',
      imapDisabled:
        'El acceso IMAP está desactivado en esta cuenta. Actívalo en los ajustes del correo web de tu proveedor y vuelve a intentarlo.',
      oauthRequired: 'Esta cuenta no permite iniciar sesión con contraseña. Usa «Iniciar sesión con Microsoft».',
      adminPolicy:
        'El administrador de tu organización no ha permitido este inicio de sesión. Pídele que apruebe Quillbox o el acceso IMAP.',
      locked: 'Tu cuenta está bloqueada temporalmente o ha habido demasiados intentos. Espera unos 30 minutos y vuelve a intentarlo.',
      tls: 'No se pudo establecer la conexión segura con el servidor. Comprueba que el puerto y el cifrado coinciden (993 con SSL/TLS, 143 con STARTTLS) y que el reloj de tu ordenador es correcto.',
      unreachable: 'No se puede contactar con el servidor de correo. Comprueba tu conexión a Internet y la dirección del servidor.',
      'provider.gmail':
        'Gmail no aceptó el inicio de sesión. Gmail necesita una contraseña de aplicación (16 letras) con la verificación en dos pasos activada; los pasos están en «Cómo hacerlo».',
      'provider.yahoo':
        'Yahoo no aceptó el inicio de sesión. Yahoo necesita una contraseña de aplicación creada en Seguridad de la cuenta; los pasos están en «Cómo hacerlo».',
      'provider.icloud':
        'iCloud no aceptó el inicio de sesión. iCloud Mail necesita una contraseña específica de app de tu cuenta de Apple; los pasos están en «Cómo hacerlo».',
      'provider.gmx':
        'GMX no aceptó el inicio de sesión. Activa IMAP en los ajustes de GMX y usa una contraseña de aplicación si tienes la verificación en dos pasos; los pasos están en «Cómo hacerlo».',
      'provider.webde':
        'WEB.DE no aceptó el inicio de sesión. Activa IMAP en los ajustes de WEB.DE y usa una contraseña de aplicación si tienes la verificación en dos pasos; los pasos están en «Cómo hacerlo».',
      'provider.tonline':
        'Telekom no aceptó el inicio de sesión. t-online.de necesita una contraseña de correo propia, definida en el centro de correo de Telekom; los pasos están en «Cómo hacerlo».',
      'provider.protonmail':
        'Proton Mail no aceptó el inicio de sesión. Proton solo funciona a través de Proton Mail Bridge, con la contraseña que muestra Bridge; los pasos están en «Cómo hacerlo».',
      'provider.zoho':
        'Zoho no aceptó el inicio de sesión. Activa el acceso IMAP en los ajustes de Zoho Mail; con la verificación en dos pasos, usa una contraseña de aplicación.',
      'provider.posteo':
        'Posteo no aceptó el inicio de sesión. Usa tu dirección completa de Posteo como nombre de usuario y tu contraseña de Posteo.',
      'provider.mailboxorg':
        'mailbox.org no aceptó el inicio de sesión. Usa tu dirección completa como nombre de usuario; con la verificación en dos pasos necesitas una contraseña de aplicación.',
      'provider.freenet':
        'freenet no aceptó el inicio de sesión. Activa el acceso de programas de correo (IMAP) en los ajustes de freenet y vuelve a intentarlo.',
      'provider.bluewin':
        'Bluewin no aceptó el inicio de sesión. Swisscom necesita una contraseña de correo aparte para los programas de correo; los pasos están en «Cómo hacerlo».',
      'provider.infomaniak':
        'Infomaniak no aceptó el inicio de sesión. Con la verificación en dos pasos necesitas una contraseña de aplicación; los pasos están en «Cómo hacerlo».',
    },
    tr: {
      authFailed:
        'Oturum açma kabul edilmedi. Parolayı ve kullanıcı adını kontrol edin; en kolayı sağlayıcınızın web postasına bir kez giriş yapmaktır.',
      appPasswordRequired:
        'Sağlayıcınız burada normal parolanızı kabul etmiyor. Bir uygulama parolası gerekiyor; adımlar “Nasıl yapılır” altında.',
      imapDisabled: 'Bu hesap için IMAP erişimi kapalı. Sağlayıcınızın web postası ayarlarından açıp tekrar deneyin.',
      oauthRequired: 'Bu hesap parolayla oturum açmaya izin vermiyor. Bunun yerine “Microsoft ile oturum aç” seçeneğini kullanın.',
      adminPolicy: 'Kuruluşunuzun yöneticisi bu oturum açmaya izin vermedi. Quillbox’ı veya IMAP erişimini onaylamasını isteyin.',
      locked: 'Hesabınız geçici olarak kilitlendi ya da çok fazla deneme yapıldı. Yaklaşık 30 dakika bekleyip tekrar deneyin.',
      tls: 'Sunucuyla güvenli bağlantı kurulamadı. Port ile şifrelemenin uyuştuğunu (SSL/TLS ile 993, STARTTLS ile 143) ve bilgisayarınızın saatinin doğru olduğunu kontrol edin.',
      unreachable: 'Posta sunucusuna ulaşılamıyor. İnternet bağlantınızı ve sunucu adresini kontrol edin.',
      'provider.gmail':
        'Gmail oturum açmayı kabul etmedi. Gmail, 2 adımlı doğrulama açıkken bir uygulama parolası (16 harf) ister; adımlar “Nasıl yapılır” altında.',
      'provider.yahoo':
        'Yahoo oturum açmayı kabul etmedi. Yahoo, Hesap güvenliği bölümünde oluşturulan bir uygulama parolası ister; adımlar “Nasıl yapılır” altında.',
      'provider.icloud':
        'iCloud oturum açmayı kabul etmedi. iCloud Mail, Apple Hesabınızdan alınan uygulamaya özel bir parola ister; adımlar “Nasıl yapılır” altında.',
      'provider.gmx':
        'GMX oturum açmayı kabul etmedi. GMX ayarlarında IMAP’i açın ve iki adımlı giriş açıksa bir uygulama parolası kullanın; adımlar “Nasıl yapılır” altında.',
      'provider.webde':
        'WEB.DE oturum açmayı kabul etmedi. WEB.DE ayarlarında IMAP’i açın ve iki adımlı giriş açıksa bir uygulama parolası kullanın; adımlar “Nasıl yapılır” altında.',
      'provider.tonline':
        'Telekom oturum açmayı kabul etmedi. t-online.de, Telekom posta merkezinde belirlenen ayrı bir e-posta parolası ister; adımlar “Nasıl yapılır” altında.',
      'provider.protonmail':
        'Proton Mail oturum açmayı kabul etmedi. Proton yalnızca Proton Mail Bridge üzerinden, Bridge’in gösterdiği parolayla çalışır; adımlar “Nasıl yapılır” altında.',
      'provider.zoho':
        'Zoho oturum açmayı kabul etmedi. Zoho Mail ayarlarında IMAP erişimini açın; iki adımlı girişte bir uygulama parolası kullanın.',
      'provider.posteo': 'Posteo oturum açmayı kabul etmedi. Kullanıcı adı olarak tam Posteo adresinizi ve Posteo parolanızı kullanın.',
      'provider.mailboxorg':
        'mailbox.org oturum açmayı kabul etmedi. Kullanıcı adı olarak tam adresinizi kullanın; iki adımlı girişte bir uygulama parolası gerekir.',
      'provider.freenet':
        'freenet oturum açmayı kabul etmedi. freenet ayarlarında e-posta programlarıyla erişimi (IMAP) açıp tekrar deneyin.',
      'provider.bluewin':
        'Bluewin oturum açmayı kabul etmedi. Swisscom, e-posta programları için ayrı bir e-posta parolası ister; adımlar “Nasıl yapılır” altında.',
      'provider.infomaniak':
        'Infomaniak oturum açmayı kabul etmedi. İki adımlı girişte bir uygulama parolası gerekir; adımlar “Nasıl yapılır” altında.',
    },
    zh: {
      authFailed: '登录未被接受。请检查密码和用户名——最简单的方法是先在服务商的网页邮箱登录一次。',
      appPasswordRequired: '您的服务商在这里不接受常用密码。您需要一个应用专用密码——步骤见“操作说明”。',
      imapDisabled: '此账户的 IMAP 访问已关闭。请在服务商网页邮箱的设置中开启，然后重试。',
      oauthRequired: '此账户不允许使用密码登录。请改用“使用 Microsoft 登录”。',
      adminPolicy: '您所在组织的管理员未允许此次登录。请让管理员批准 Quillbox 或 IMAP 访问。',
      locked: '您的账户已被暂时锁定，或尝试次数过多。请等待约 30 分钟后重试。',
      tls: '无法与服务器建立安全连接。请检查端口与加密方式是否匹配（993 对应 SSL/TLS，143 对应 STARTTLS），以及电脑时钟是否正确。',
      unreachable: '无法连接邮件服务器。请检查网络连接和服务器地址。',
      'provider.gmail': 'Gmail 拒绝了登录。Gmail 需要在开启两步验证后使用应用专用密码（16 个字母）——步骤见“操作说明”。',
      'provider.yahoo': 'Yahoo 拒绝了登录。Yahoo 需要在“账户安全”中创建的应用密码——步骤见“操作说明”。',
      'provider.icloud': 'iCloud 拒绝了登录。iCloud 邮件需要 Apple 账户中的 App 专用密码——步骤见“操作说明”。',
      'provider.gmx': 'GMX 拒绝了登录。请在 GMX 设置中开启 IMAP，若开启了双重验证请使用应用密码——步骤见“操作说明”。',
      'provider.webde': 'WEB.DE 拒绝了登录。请在 WEB.DE 设置中开启 IMAP，若开启了双重验证请使用应用密码——步骤见“操作说明”。',
      'provider.tonline': 'Telekom 拒绝了登录。t-online.de 需要在 Telekom 邮件中心设置单独的邮件密码——步骤见“操作说明”。',
      'provider.protonmail':
        'Proton Mail 拒绝了登录。Proton 只能通过 Proton Mail Bridge 使用，并需使用 Bridge 显示的密码——步骤见“操作说明”。',
      'provider.zoho': 'Zoho 拒绝了登录。请在 Zoho Mail 设置中开启 IMAP 访问；若开启了双重验证，请使用应用密码。',
      'provider.posteo': 'Posteo 拒绝了登录。请使用完整的 Posteo 地址作为用户名，并使用 Posteo 密码。',
      'provider.mailboxorg': 'mailbox.org 拒绝了登录。请使用完整地址作为用户名；若开启了双重验证，则需要应用密码。',
      'provider.freenet': 'freenet 拒绝了登录。请在 freenet 设置中开启邮件程序访问（IMAP），然后重试。',
      'provider.bluewin': 'Bluewin 拒绝了登录。Swisscom 要求为邮件程序设置单独的邮件密码——步骤见“操作说明”。',
      'provider.infomaniak': 'Infomaniak 拒绝了登录。若开启了双重验证，则需要应用密码——步骤见“操作说明”。',
    },
  },
  alert: {
    en: { exportFailed: 'Export failed', enterFolderPath: 'Please enter a folder path.' },
    de: { exportFailed: 'Export fehlgeschlagen', enterFolderPath: 'Bitte geben Sie einen Ordnerpfad ein.' },
    fr: { exportFailed: 'Échec de l’export', enterFolderPath: 'Veuillez saisir le chemin d’un dossier.' },
    es: { exportFailed: 'Error al exportar', enterFolderPath: 'Introduce la ruta de una carpeta.' },
    tr: { exportFailed: 'Dışa aktarma başarısız', enterFolderPath: 'Lütfen bir klasör yolu girin.' },
    zh: { exportFailed: '导出失败', enterFolderPath: '请输入文件夹路径。' },
  },
  recovery: {
    en: { notWritten: 'The archive was made, but the recovery file could not be saved.' },
    de: { notWritten: 'Das Archiv wurde erstellt, aber die Wiederherstellungsdatei konnte nicht gespeichert werden.' },
    fr: { notWritten: 'L’archive a été créée, mais le fichier de récupération n’a pas pu être enregistré.' },
    es: { notWritten: 'El archivo se ha creado, pero no se pudo guardar el archivo de recuperación.' },
    tr: { notWritten: 'Arşiv oluşturuldu ancak kurtarma dosyası kaydedilemedi.' },
    zh: { notWritten: '归档已创建，但无法保存恢复文件。' },
  },
};
