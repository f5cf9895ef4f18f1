; The installer's and the uninstaller's own texts, in each language of the wizard (NSIS chooses the
; one Windows runs in, English otherwise). Included by NSIS.template.in as UTF-8. $0 and the other
; variables are filled in when the text is shown.

; --- English ---
LangString KovWelcomeNew ${LANG_ENGLISH} "Setup will install KovAPI ${KOV_VERSION}, a console for the KovDBMS database engine, for all users of this computer.$\r$\n$\r$\nClick Next to continue."
LangString KovWelcomeUpgrade ${LANG_ENGLISH} "KovAPI $KovOldVersion is installed in $KovOldDir. Setup will replace it with version ${KOV_VERSION} in the same folder once you click Install; nothing changes before that.$\r$\n$\r$\nYour settings (kov.ini) and your databases are kept."
LangString KovWelcomeRepair ${LANG_ENGLISH} "KovAPI ${KOV_VERSION} is already installed in $KovOldDir. Setup will repair it: its files, its Start menu entry and its entry in the list of programs are written again once you click Install.$\r$\n$\r$\nYour settings (kov.ini) and your databases are kept."
LangString KovWelcomeDowngrade ${LANG_ENGLISH} "The newer KovAPI $KovOldVersion is installed in $KovOldDir. Setup will replace it with the older version ${KOV_VERSION} once you click Install.$\r$\n$\r$\nYour settings (kov.ini) and your databases are kept."
LangString KovAskDowngrade ${LANG_ENGLISH} "The newer version $KovOldVersion of KovAPI is installed. Do you want to replace it with the older version ${KOV_VERSION}?"
LangString KovRunning ${LANG_ENGLISH} "KovAPI is running, or one of its files in $0 is in use.$\r$\n$\r$\nClose KovAPI (File > Exit), then click Retry. Cancel ends without changing anything."
LangString KovNotReplaced ${LANG_ENGLISH} "A file of KovAPI could not be written; KovAPI was not installed completely. Close KovAPI and run Setup again."
LangString KovDesktopSection ${LANG_ENGLISH} "Desktop shortcut"
LangString KovDesktopDescription ${LANG_ENGLISH} "A KovAPI shortcut on the desktop of every user."
LangString KovMainDescription ${LANG_ENGLISH} "The console, the engine kovdbms.dll, the README and a Start menu entry."
LangString KovShortcutDescription ${LANG_ENGLISH} "Console for the KovDBMS database engine"
LangString KovUninstallKept ${LANG_ENGLISH} "KovAPI will be removed from the folder below. Kept are your settings in $WINDIR\kov.ini (unless it is still the unchanged sample) and your databases, such as kov.db in the folder KovAPI of each user's Documents. Delete them yourself if you no longer need them."

; --- German ---
LangString KovWelcomeNew ${LANG_GERMAN} "Setup installiert KovAPI ${KOV_VERSION}, eine Konsole für die Datenbank-Engine KovDBMS, für alle Benutzer dieses Computers.$\r$\n$\r$\nKlicken Sie auf Weiter, um fortzufahren."
LangString KovWelcomeUpgrade ${LANG_GERMAN} "KovAPI $KovOldVersion ist in $KovOldDir installiert. Setup ersetzt es durch Version ${KOV_VERSION} im selben Ordner, sobald Sie auf Installieren klicken; vorher ändert sich nichts.$\r$\n$\r$\nIhre Einstellungen (kov.ini) und Ihre Datenbanken bleiben erhalten."
LangString KovWelcomeRepair ${LANG_GERMAN} "KovAPI ${KOV_VERSION} ist bereits in $KovOldDir installiert. Setup repariert es: Die Dateien, der Eintrag im Startmenü und der Eintrag in der Liste der Programme werden neu geschrieben, sobald Sie auf Installieren klicken.$\r$\n$\r$\nIhre Einstellungen (kov.ini) und Ihre Datenbanken bleiben erhalten."
LangString KovWelcomeDowngrade ${LANG_GERMAN} "Die neuere Version KovAPI $KovOldVersion ist in $KovOldDir installiert. Setup ersetzt sie durch die ältere Version ${KOV_VERSION}, sobald Sie auf Installieren klicken.$\r$\n$\r$\nIhre Einstellungen (kov.ini) und Ihre Datenbanken bleiben erhalten."
LangString KovAskDowngrade ${LANG_GERMAN} "Die neuere Version $KovOldVersion von KovAPI ist installiert. Möchten Sie sie durch die ältere Version ${KOV_VERSION} ersetzen?"
LangString KovRunning ${LANG_GERMAN} "KovAPI läuft, oder eine seiner Dateien in $0 wird verwendet.$\r$\n$\r$\nSchließen Sie KovAPI (File > Exit) und klicken Sie dann auf Wiederholen. Abbrechen beendet Setup, ohne etwas zu ändern."
LangString KovNotReplaced ${LANG_GERMAN} "Eine Datei von KovAPI konnte nicht geschrieben werden; KovAPI wurde nicht vollständig installiert. Schließen Sie KovAPI und starten Sie Setup erneut."
LangString KovDesktopSection ${LANG_GERMAN} "Verknüpfung auf dem Desktop"
LangString KovDesktopDescription ${LANG_GERMAN} "Eine Verknüpfung zu KovAPI auf dem Desktop jedes Benutzers."
LangString KovMainDescription ${LANG_GERMAN} "Die Konsole, die Engine kovdbms.dll, die Liesmich-Datei und ein Eintrag im Startmenü."
LangString KovShortcutDescription ${LANG_GERMAN} "Konsole für die Datenbank-Engine KovDBMS"
LangString KovUninstallKept ${LANG_GERMAN} "KovAPI wird aus dem unten genannten Ordner entfernt. Erhalten bleiben Ihre Einstellungen in $WINDIR\kov.ini (außer wenn sie noch das unveränderte Beispiel ist) und Ihre Datenbanken, etwa kov.db im Ordner KovAPI unter den Dokumenten jedes Benutzers. Löschen Sie sie selbst, wenn Sie sie nicht mehr brauchen."

; --- French ---
LangString KovWelcomeNew ${LANG_FRENCH} "Le programme d'installation va installer KovAPI ${KOV_VERSION}, une console pour le moteur de base de données KovDBMS, pour tous les utilisateurs de cet ordinateur.$\r$\n$\r$\nCliquez sur Suivant pour continuer."
LangString KovWelcomeUpgrade ${LANG_FRENCH} "KovAPI $KovOldVersion est installé dans $KovOldDir. Le programme d'installation le remplacera par la version ${KOV_VERSION} dans le même dossier dès que vous cliquerez sur Installer ; rien ne change avant.$\r$\n$\r$\nVos réglages (kov.ini) et vos bases de données sont conservés."
LangString KovWelcomeRepair ${LANG_FRENCH} "KovAPI ${KOV_VERSION} est déjà installé dans $KovOldDir. Le programme d'installation va le réparer : ses fichiers, son entrée du menu Démarrer et son entrée dans la liste des programmes seront réécrits dès que vous cliquerez sur Installer.$\r$\n$\r$\nVos réglages (kov.ini) et vos bases de données sont conservés."
LangString KovWelcomeDowngrade ${LANG_FRENCH} "La version plus récente KovAPI $KovOldVersion est installée dans $KovOldDir. Le programme d'installation la remplacera par l'ancienne version ${KOV_VERSION} dès que vous cliquerez sur Installer.$\r$\n$\r$\nVos réglages (kov.ini) et vos bases de données sont conservés."
LangString KovAskDowngrade ${LANG_FRENCH} "La version plus récente $KovOldVersion de KovAPI est installée. Voulez-vous la remplacer par l'ancienne version ${KOV_VERSION} ?"
LangString KovRunning ${LANG_FRENCH} "KovAPI est en cours d'exécution, ou l'un de ses fichiers dans $0 est utilisé.$\r$\n$\r$\nFermez KovAPI (File > Exit), puis cliquez sur Réessayer. Annuler termine sans rien changer."
LangString KovNotReplaced ${LANG_FRENCH} "Un fichier de KovAPI n'a pas pu être écrit ; KovAPI n'a pas été installé entièrement. Fermez KovAPI et relancez le programme d'installation."
LangString KovDesktopSection ${LANG_FRENCH} "Raccourci sur le bureau"
LangString KovDesktopDescription ${LANG_FRENCH} "Un raccourci vers KovAPI sur le bureau de chaque utilisateur."
LangString KovMainDescription ${LANG_FRENCH} "La console, le moteur kovdbms.dll, le fichier LISEZMOI et une entrée du menu Démarrer."
LangString KovShortcutDescription ${LANG_FRENCH} "Console pour le moteur de base de données KovDBMS"
LangString KovUninstallKept ${LANG_FRENCH} "KovAPI sera supprimé du dossier ci-dessous. Sont conservés vos réglages dans $WINDIR\kov.ini (sauf s'il s'agit encore de l'exemple non modifié) et vos bases de données, comme kov.db dans le dossier KovAPI des Documents de chaque utilisateur. Supprimez-les vous-même si vous n'en avez plus besoin."

; --- Japanese ---
LangString KovWelcomeNew ${LANG_JAPANESE} "KovDBMS データベース エンジン用のコンソール KovAPI ${KOV_VERSION} を、このコンピューターのすべてのユーザー用にインストールします。$\r$\n$\r$\n続けるには [次へ] をクリックしてください。"
LangString KovWelcomeUpgrade ${LANG_JAPANESE} "KovAPI $KovOldVersion が $KovOldDir にインストールされています。[インストール] をクリックすると、同じフォルダーでバージョン ${KOV_VERSION} に置き換えます。それまでは何も変更されません。$\r$\n$\r$\n設定 (kov.ini) とデータベースはそのまま残ります。"
LangString KovWelcomeRepair ${LANG_JAPANESE} "KovAPI ${KOV_VERSION} は既に $KovOldDir にインストールされています。[インストール] をクリックすると修復します。ファイル、スタート メニューの項目、プログラムの一覧の項目を書き直します。$\r$\n$\r$\n設定 (kov.ini) とデータベースはそのまま残ります。"
LangString KovWelcomeDowngrade ${LANG_JAPANESE} "新しいバージョンの KovAPI $KovOldVersion が $KovOldDir にインストールされています。[インストール] をクリックすると、古いバージョン ${KOV_VERSION} に置き換えます。$\r$\n$\r$\n設定 (kov.ini) とデータベースはそのまま残ります。"
LangString KovAskDowngrade ${LANG_JAPANESE} "新しいバージョン $KovOldVersion の KovAPI がインストールされています。古いバージョン ${KOV_VERSION} に置き換えますか?"
LangString KovRunning ${LANG_JAPANESE} "KovAPI が実行中か、$0 のファイルが使用中です。$\r$\n$\r$\nKovAPI を閉じて ([File] > [Exit])、[再試行] をクリックしてください。[キャンセル] をクリックすると、何も変更せずに終了します。"
LangString KovNotReplaced ${LANG_JAPANESE} "KovAPI のファイルを書き込めなかったため、KovAPI は完全にはインストールされていません。KovAPI を閉じて、セットアップをもう一度実行してください。"
LangString KovDesktopSection ${LANG_JAPANESE} "デスクトップのショートカット"
LangString KovDesktopDescription ${LANG_JAPANESE} "各ユーザーのデスクトップに KovAPI のショートカットを作成します。"
LangString KovMainDescription ${LANG_JAPANESE} "コンソール、エンジン kovdbms.dll、README、スタート メニューの項目。"
LangString KovShortcutDescription ${LANG_JAPANESE} "KovDBMS データベース エンジン用のコンソール"
LangString KovUninstallKept ${LANG_JAPANESE} "KovAPI を下のフォルダーから削除します。$WINDIR\kov.ini の設定 (変更されていないサンプルの場合を除く) と、各ユーザーのドキュメントの KovAPI フォルダーにある kov.db などのデータベースは残ります。不要な場合はご自身で削除してください。"
