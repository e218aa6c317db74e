<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en_US">
<context>
    <name></name>
    <message id="appName">
        <source>Log in to Korva</source>
        <translation>Connectez-vous à Korva</translation>
    </message>
    <message id="login">
        <source>Login</source>
        <translation>Connexion</translation>
    </message>
    <message id="username">
        <source>Please input username</source>
        <translation>Saisissez votre nom d’utilisateur</translation>
    </message>
    <message id="password">
        <source>Please input password</source>
        <translation>Saisissez votre mot de passe</translation>
    </message>
    <message id="capsLockOn">
        <source>Caps Lock is on</source>
        <translation>Verr. Maj est activé</translation>
    </message>
    <message id="showPassword">
        <source>Show password</source>
        <translation>Afficher le mot de passe</translation>
    </message>
    <message id="hidePassword">
        <source>Hide password</source>
        <translation>Masquer le mot de passe</translation>
    </message>
    <message id="loginFailed">
        <source>Login failed</source>
        <translation>Échec de la connexion</translation>
    </message>
    <message id="project_load_failed">
        <source>Could not load projects. Check your connection and try again</source>
        <translation>Impossible de charger les projets. Vérifiez votre connexion et réessayez</translation>
    </message>
    <message id="accountApplyInfo">
        <source>Account Application Info</source>
        <translation>Comment obtenir un compte</translation>
    </message>
    <message id="accountApplyDesc">
        <source>This app is for your company&apos;s internal staff only. Accounts are created by your company&apos;s administrators; please contact them to get one.</source>
        <translation>Cette application est réservée au personnel interne de votre entreprise. Les comptes sont créés par les administrateurs de l’entreprise&#xa0;: contactez-les pour en obtenir un.</translation>
    </message>
    <message id="enterpriseAppDesc">
        <source>Only for enterprise internal employees, accounts are created by enterprise administrators</source>
        <translation>Réservé aux employés de l’entreprise&#xa0;; les comptes sont créés par ses administrateurs</translation>
    </message>
    <message id="login_loading">
        <source>Logging in...</source>
        <translation>Connexion en cours…</translation>
    </message>
    <message id="logging_in">
        <source>Logging in...</source>
        <translation>Connexion en cours…</translation>
    </message>
    <message id="please_enter_credentials">
        <source>Please enter username and password</source>
        <translation>Saisissez votre nom d’utilisateur et votre mot de passe</translation>
    </message>
    <message id="invalid_credentials">
        <source>Invalid username or password</source>
        <translation>Nom d’utilisateur ou mot de passe incorrect</translation>
    </message>
    <message id="authentication_failed">
        <source>Incorrect account or password</source>
        <translation>Identifiant ou mot de passe incorrect</translation>
    </message>
    <message id="invalid_email">
        <source>Please enter a valid email address</source>
        <translation>Saisissez une adresse e-mail valide</translation>
    </message>
    <message id="password_too_short">
        <source>Password must be at least 8 characters</source>
        <translation>Le mot de passe doit contenir au moins 8 caractères</translation>
    </message>
    <message id="im_token_unavailable">
        <source>IM service unavailable, some features may not work. Please try again later.</source>
        <translation>Service de messagerie instantanée indisponible, certaines fonctions peuvent être limitées. Veuillez réessayer plus tard.</translation>
    </message>
    <message id="user_disabled">
        <source>User account has been disabled</source>
        <translation>Ce compte utilisateur a été désactivé</translation>
    </message>
    <message id="unknown_user">
        <source>Unknown User</source>
        <translation>Utilisateur inconnu</translation>
    </message>
    <message id="email_not_set">
        <source>Email not set</source>
        <translation>E-mail non renseigné</translation>
    </message>
    <message id="no_project_selected">
        <source>No project selected</source>
        <translation>Aucun projet sélectionné</translation>
    </message>
    <message id="no_active_project">
        <source>No active projects</source>
        <translation>Aucun projet actif</translation>
    </message>
    <message id="no_project_data">
        <source>No project data available</source>
        <translation>Aucune donnée de projet disponible</translation>
    </message>
    <message id="projectSwitch">
        <source>Project Switch</source>
        <translation>Changer de projet</translation>
    </message>
    <message id="switch_project_hint">
        <source>Select the project you want to work in</source>
        <translation>Sélectionnez le projet dans lequel vous souhaitez travailler</translation>
    </message>
    <message id="confirm_switch_project">
        <source>Switch to project &quot;@projectName&quot;?</source>
        <translation>Passer au projet «&#xa0;@projectName&#xa0;»&#xa0;?</translation>
    </message>
    <message id="confirm_logout">
        <source>Are you sure you want to log out?</source>
        <translation>Voulez-vous vraiment vous déconnecter&#xa0;?</translation>
    </message>
    <message id="logout">
        <source>Logout</source>
        <translation>Se déconnecter</translation>
    </message>
    <message id="relogin">
        <source>Log in again</source>
        <translation>Se reconnecter</translation>
    </message>
    <message id="error301">
        <source>Your account has logged in on another device</source>
        <translation>Votre compte a été connecté sur un autre appareil</translation>
    </message>
    <message id="error301Desc">
        <source>Please log in again</source>
        <translation>Veuillez vous reconnecter</translation>
    </message>
    <message id="unknownProject">
        <source>Unknown project</source>
        <translation>Projet inconnu</translation>
    </message>
    <message id="unknownRole">
        <source>Unknown role</source>
        <translation>Rôle inconnu</translation>
    </message>
    <message id="appTagline">
        <source>Customer conversations, all in one place</source>
        <translation>Toutes vos conversations clients au même endroit</translation>
    </message>
    <message id="inviteOnlyHint">
        <source>Korva is invitation only. Ask your administrator for an account.</source>
        <translation>Korva est accessible sur invitation uniquement. Demandez un compte à votre administrateur.</translation>
    </message>
    <message id="emailLabel">
        <source>Email</source>
        <translation>E-mail</translation>
    </message>
    <message id="passwordLabel">
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message id="termsPrefix">
        <source>By logging in, you agree to the </source>
        <translation>En vous connectant, vous acceptez les </translation>
    </message>
    <message id="termsOfService">
        <source>Terms of Service</source>
        <translation>Conditions d’utilisation</translation>
    </message>
    <message id="and">
        <source> and </source>
        <translation> et </translation>
    </message>
    <message id="privacyPolicyShort">
        <source>Privacy Policy</source>
        <translation>Politique de confidentialité</translation>
    </message>
    <message id="accountLine">
        <source>Account: %@account · %@count project spaces</source>
        <translation>Compte&#xa0;: %@account · %@count espaces projet</translation>
    </message>
    <message id="accountLineSingular">
        <source>Account: %@account · 1 project space</source>
        <translation>Compte&#xa0;: %@account · 1 espace projet</translation>
    </message>
    <message id="networkError">
        <source>Network error, please try again later</source>
        <translation>Erreur réseau, veuillez réessayer plus tard</translation>
    </message>
    <message id="network_timeout">
        <source>Request timed out, please try again</source>
        <translation>La requête a expiré, veuillez réessayer</translation>
    </message>
    <message id="network_no_connection">
        <source>No network connection, please check your settings</source>
        <translation>Aucune connexion réseau, vérifiez vos paramètres</translation>
    </message>
    <message id="network_server_error">
        <source>Server error, please try again later</source>
        <translation>Erreur du serveur, veuillez réessayer plus tard</translation>
    </message>
    <message id="network_cancelled">
        <source>Request cancelled</source>
        <translation>Requête annulée</translation>
    </message>
    <message id="network_unknown">
        <source>Unknown network error</source>
        <translation>Erreur réseau inconnue</translation>
    </message>
    <message id="error_device_conflict">
        <source>Your account has logged in on another device</source>
        <translation>Votre compte a été connecté sur un autre appareil</translation>
    </message>
    <message id="error_token_expired">
        <source>Session expired, please login again</source>
        <translation>Session expirée, veuillez vous reconnecter</translation>
    </message>
    <message id="error_forbidden">
        <source>Access denied</source>
        <translation>Accès refusé</translation>
    </message>
    <message id="error_not_found">
        <source>Resource not found</source>
        <translation>Ressource introuvable</translation>
    </message>
    <message id="error_server">
        <source>Server error, please try again later</source>
        <translation>Erreur du serveur, veuillez réessayer plus tard</translation>
    </message>
    <message id="error_bad_request">
        <source>Invalid request parameters</source>
        <translation>Paramètres de requête non valides</translation>
    </message>
    <message id="operation_failed">
        <source>Operation failed, please try again</source>
        <translation>L’opération a échoué, veuillez réessayer</translation>
    </message>
    <message id="contacts">
        <source>Contacts</source>
        <translation>Contacts</translation>
    </message>
    <message id="profile">
        <source>Profile</source>
        <translation>Profil</translation>
    </message>
    <message id="chat">
        <source>Chat</source>
        <translation>Conversation</translation>
    </message>
    <message id="settings">
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message id="send">
        <source>Send</source>
        <translation>Envoyer</translation>
    </message>
    <message id="inputMessage">
        <source>Enter a message</source>
        <translation>Saisissez un message</translation>
    </message>
    <message id="language">
        <source>Language</source>
        <translation>Langue</translation>
    </message>
    <message id="privacyPolicy">
        <source>Privacy Policy</source>
        <translation>Politique de confidentialité</translation>
    </message>
    <message id="aboutUs">
        <source>About Us</source>
        <translation>À propos de nous</translation>
    </message>
    <message id="selectLanguage">
        <source>Select Language</source>
        <translation>Choisir la langue</translation>
    </message>
    <message id="chinese">
        <source>Chinese</source>
        <translation>Chinois</translation>
    </message>
    <message id="english">
        <source>English</source>
        <translation>Anglais</translation>
    </message>
    <message id="privacyPolicyContent">
        <source>We only collect the information needed to provide the customer service chat features, such as your account details and the conversations you handle. Your data is stored securely and is never shared with third parties without your consent.</source>
        <translation>Nous collectons uniquement les informations nécessaires au service client par messagerie, comme les données de votre compte et les conversations que vous traitez. Vos données sont stockées de manière sécurisée et ne sont jamais partagées avec des tiers sans votre consentement.</translation>
    </message>
    <message id="aboutUsContent">
        <source>Korva Service v%@version%
Enterprise-level customer service chat app</source>
        <translation>Korva Service v%@version%
Application de messagerie pour le service client des entreprises</translation>
    </message>
    <message id="loading">
        <source>Loading...</source>
        <translation>Chargement…</translation>
    </message>
    <message id="sending">
        <source>Sending...</source>
        <translation>Envoi en cours…</translation>
    </message>
    <message id="uploading">
        <source>Uploading...</source>
        <translation>Envoi du fichier en cours…</translation>
    </message>
    <message id="uploadFailed">
        <source>Upload failed</source>
        <translation>Échec de l’envoi du fichier</translation>
    </message>
    <message id="confirm">
        <source>Confirm</source>
        <translation>Confirmer</translation>
    </message>
    <message id="cancel">
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message id="save">
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message id="retry">
        <source>Retry</source>
        <translation>Réessayer</translation>
    </message>
    <message id="unknown">
        <source>Unknown</source>
        <translation>Inconnu</translation>
    </message>
    <message id="edit">
        <source>Edit</source>
        <translation>Modifier</translation>
    </message>
    <message id="next">
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message id="today">
        <source>Today</source>
        <translation>Aujourd’hui</translation>
    </message>
    <message id="yesterday">
        <source>Yesterday</source>
        <translation>Hier</translation>
    </message>
    <message id="monday">
        <source>Monday</source>
        <translation>Lundi</translation>
    </message>
    <message id="tuesday">
        <source>Tuesday</source>
        <translation>Mardi</translation>
    </message>
    <message id="wednesday">
        <source>Wednesday</source>
        <translation>Mercredi</translation>
    </message>
    <message id="thursday">
        <source>Thursday</source>
        <translation>Jeudi</translation>
    </message>
    <message id="friday">
        <source>Friday</source>
        <translation>Vendredi</translation>
    </message>
    <message id="saturday">
        <source>Saturday</source>
        <translation>Samedi</translation>
    </message>
    <message id="sunday">
        <source>Sunday</source>
        <translation>Dimanche</translation>
    </message>
    <message id="monthShort1">
        <source>Jan</source>
        <translation>janv.</translation>
    </message>
    <message id="monthShort2">
        <source>Feb</source>
        <translation>févr.</translation>
    </message>
    <message id="monthShort3">
        <source>Mar</source>
        <translation>mars</translation>
    </message>
    <message id="monthShort4">
        <source>Apr</source>
        <translation>avr.</translation>
    </message>
    <message id="monthShort5">
        <source>May</source>
        <translation>mai</translation>
    </message>
    <message id="monthShort6">
        <source>Jun</source>
        <translation>juin</translation>
    </message>
    <message id="monthShort7">
        <source>Jul</source>
        <translation>juil.</translation>
    </message>
    <message id="monthShort8">
        <source>Aug</source>
        <translation>août</translation>
    </message>
    <message id="monthShort9">
        <source>Sep</source>
        <translation>sept.</translation>
    </message>
    <message id="monthShort10">
        <source>Oct</source>
        <translation>oct.</translation>
    </message>
    <message id="monthShort11">
        <source>Nov</source>
        <translation>nov.</translation>
    </message>
    <message id="monthShort12">
        <source>Dec</source>
        <translation>déc.</translation>
    </message>
    <message id="no_messages">
        <source>No messages yet</source>
        <translation>Aucun message pour le moment</translation>
    </message>
    <message id="loading_more">
        <source>Loading...</source>
        <translation>Chargement…</translation>
    </message>
    <message id="no_more_messages">
        <source>No more messages</source>
        <translation>Il n’y a plus de messages</translation>
    </message>
    <message id="image_load_failed">
        <source>Image load failed</source>
        <translation>Échec du chargement de l’image</translation>
    </message>
    <message id="audio_load_failed">
        <source>Audio load failed</source>
        <translation>Échec du chargement de l’audio</translation>
    </message>
    <message id="video_load_failed">
        <source>Video load failed</source>
        <translation>Échec du chargement de la vidéo</translation>
    </message>
    <message id="media_close">
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message id="message_placeholder">
        <source>Type a message...</source>
        <translation>Écrivez un message…</translation>
    </message>
    <message id="translate_mode_hint">
        <source>Translate mode: your message will be sent as-is; tap “Use” to send the translation</source>
        <translation>Envoi tel quel&#xa0;; «&#xa0;Utiliser&#xa0;» envoie la traduction</translation>
    </message>
    <message id="send_failed">
        <source>Send failed</source>
        <translation>Échec de l’envoi</translation>
    </message>
    <message id="send_failed_detail">
        <source>Error details</source>
        <translation>Détails de l’erreur</translation>
    </message>
    <message id="msg_copy">
        <source>Copy</source>
        <translation>Copier</translation>
    </message>
    <message id="msg_quote">
        <source>Quote</source>
        <translation>Citer</translation>
    </message>
    <message id="msg_translate">
        <source>Translate</source>
        <translation>Traduire</translation>
    </message>
    <message id="msg_copied">
        <source>Copied</source>
        <translation>Copié</translation>
    </message>
    <message id="translate">
        <source>Translation</source>
        <translation>Traduction</translation>
    </message>
    <message id="translateTarget">
        <source>Translate to</source>
        <translation>Traduire en</translation>
    </message>
    <message id="autoTranslate">
        <source>Auto-translate</source>
        <translation>Traduction automatique</translation>
    </message>
    <message id="translate_from">
        <source>Translated</source>
        <translation>Traduit</translation>
    </message>
    <message id="change_language">
        <source>Change Language</source>
        <translation>Changer de langue</translation>
    </message>
    <message id="media_image_label">
        <source>[Image]</source>
        <translation>[Image]</translation>
    </message>
    <message id="media_audio_label">
        <source>[Audio]</source>
        <translation>[Message vocal]</translation>
    </message>
    <message id="media_video_label">
        <source>[Video]</source>
        <translation>[Vidéo]</translation>
    </message>
    <message id="quote_not_found">
        <source>Original message unavailable</source>
        <translation>Message d’origine indisponible</translation>
    </message>
    <message id="media_select">
        <source>Send Media</source>
        <translation>Envoyer un média</translation>
    </message>
    <message id="media_photo">
        <source>Photo</source>
        <translation>Image</translation>
    </message>
    <message id="media_video">
        <source>Video</source>
        <translation>Vidéo</translation>
    </message>
    <message id="media_send_photo">
        <source>Send this photo?</source>
        <translation>Envoyer cette image&#xa0;?</translation>
    </message>
    <message id="media_send_video">
        <source>Send this video?</source>
        <translation>Envoyer cette vidéo&#xa0;?</translation>
    </message>
    <message id="media_camera">
        <source>Camera</source>
        <translation>Appareil photo</translation>
    </message>
    <message id="realtime_translate">
        <source>Real-time translation</source>
        <translation>Traduction en temps réel</translation>
    </message>
    <message id="translating">
        <source>Translating...</source>
        <translation>Traduction en cours…</translation>
    </message>
    <message id="select_translate_target">
        <source>Select target language</source>
        <translation>Choisir la langue cible</translation>
    </message>
    <message id="use_translation">
        <source>Use</source>
        <translation>Utiliser</translation>
    </message>
    <message id="waiting_input">
        <source>Waiting for input...</source>
        <translation>En attente de saisie…</translation>
    </message>
    <message id="translateBadge">
        <source>TR</source>
        <translation>TRAD</translation>
    </message>
    <message id="searchFeatureComingSoon">
        <source>Search is coming soon</source>
        <translation>La recherche arrive bientôt</translation>
    </message>
    <message id="currentOnline">
        <source>Online now</source>
        <translation>En ligne actuellement</translation>
    </message>
    <message id="currentOnlineShort">
        <source>Online</source>
        <translation>En ligne</translation>
    </message>
    <message id="ai_hosted">
        <source>AI hosted</source>
        <translation>Géré par l’IA</translation>
    </message>
    <message id="conversation_active">
        <source>In conversation</source>
        <translation>Conversation en cours</translation>
    </message>
    <message id="aiHostBannerTitle">
        <source>AI is handling this chat</source>
        <translation>L’IA gère cette conversation</translation>
    </message>
    <message id="aiHostBannerDesc">
        <source>AI replies instantly within the 24h window. Take over anytime.</source>
        <translation>L’IA répond instantanément pendant la fenêtre de 24&#xa0;h. Vous pouvez reprendre la main à tout moment.</translation>
    </message>
    <message id="conversationActiveBannerDesc">
        <source>The conversation is active. Enable AI hosting anytime.</source>
        <translation>La conversation est en cours. Vous pouvez activer la gestion par l’IA à tout moment.</translation>
    </message>
    <message id="aiHostWebOnlyDesc">
        <source>AI hosting can only be configured in the web console.</source>
        <translation>La gestion par l’IA se configure uniquement depuis la console web.</translation>
    </message>
    <message id="aiHostGoToSettings">
        <source>Go to settings</source>
        <translation>Ouvrir les paramètres</translation>
    </message>
    <message id="takeOver">
        <source>Take over</source>
        <translation>Reprendre la main</translation>
    </message>
    <message id="takenOverToast">
        <source>You are now handling this chat</source>
        <translation>Vous gérez désormais cette conversation</translation>
    </message>
    <message id="aiHostedStatusOn">
        <source>AI hosting on</source>
        <translation>Gestion par l’IA activée</translation>
    </message>
    <message id="aiHostedStatusOff">
        <source>AI hosting off</source>
        <translation>Gestion par l’IA désactivée</translation>
    </message>
    <message id="aiHostNotReady">
        <source>AI hosting is unavailable. Ask your admin to configure conversation rules and the knowledge base first.</source>
        <translation>La gestion par l’IA n’est pas disponible. Demandez d’abord à votre administrateur de configurer les règles de conversation et la base de connaissances.</translation>
    </message>
    <message id="desktopAiHostSection">
        <source>AI hosting</source>
        <translation>Gestion par l’IA</translation>
    </message>
    <message id="desktopAiHostUnavailable">
        <source>Conversation details are incomplete. Reopen the conversation.</source>
        <translation>Les informations de la conversation sont incomplètes. Rouvrez la conversation.</translation>
    </message>
    <message id="aiHostStatusLoadFailed">
        <source>Could not load AI hosting status</source>
        <translation>Impossible de charger l’état de la gestion par l’IA</translation>
    </message>
    <message id="aiHostStatusRetryHint">
        <source>Retry to confirm this customer before switching</source>
        <translation>Réessayez pour confirmer l’état de ce client avant de changer de mode</translation>
    </message>
    <message id="windowOpen">
        <source>24h window · %@hours h left</source>
        <translation>Fenêtre de 24&#xa0;h · %@hours&#xa0;h restantes</translation>
    </message>
    <message id="windowExpiring">
        <source>24h window closing soon</source>
        <translation>La fenêtre de 24&#xa0;h se ferme bientôt</translation>
    </message>
    <message id="windowClosed">
        <source>24h window closed</source>
        <translation>Fenêtre de 24&#xa0;h fermée</translation>
    </message>
    <message id="windowExpiredSeparator">
        <source>24h service window closed at %@time</source>
        <translation>Fenêtre de service de 24&#xa0;h fermée à %@time</translation>
    </message>
    <message id="templateOnlyTitle">
        <source>Only template messages can be sent</source>
        <translation>Seuls les messages modèles peuvent être envoyés</translation>
    </message>
    <message id="templateOnlyDesc">
        <source>The 24h service window has closed. Send an approved template to restart the conversation.</source>
        <translation>La fenêtre de service de 24&#xa0;h est fermée. Envoyez un modèle approuvé pour relancer la conversation.</translation>
    </message>
    <message id="selectTemplate">
        <source>Select template</source>
        <translation>Choisir un modèle</translation>
    </message>
    <message id="templatePickerTitle">
        <source>Message templates</source>
        <translation>Modèles de message</translation>
    </message>
    <message id="templatePickerSubtitle">
        <source>Only approved templates can be sent</source>
        <translation>Seuls les modèles approuvés peuvent être envoyés</translation>
    </message>
    <message id="templateWebEntry">
        <source>Manage templates on the web</source>
        <translation>Gérer les modèles sur le web</translation>
    </message>
    <message id="goToWeb">
        <source>Go to web</source>
        <translation>Ouvrir la version web</translation>
    </message>
    <message id="noTemplates">
        <source>No templates yet</source>
        <translation>Aucun modèle pour le moment</translation>
    </message>
    <message id="noTemplatesHint">
        <source>Create templates and submit them for approval in the web console.</source>
        <translation>Créez des modèles et soumettez-les à validation depuis la console web.</translation>
    </message>
    <message id="createTemplateOnWeb">
        <source>Create template on the web</source>
        <translation>Créer un modèle sur le web</translation>
    </message>
    <message id="templateStatusApproved">
        <source>Approved</source>
        <translation>Approuvé</translation>
    </message>
    <message id="templateStatusPending">
        <source>Pending review</source>
        <translation>En cours de validation</translation>
    </message>
    <message id="templateVarsTitle">
        <source>Fill in variables</source>
        <translation>Renseigner les variables</translation>
    </message>
    <message id="templateVarsSubtitle">
        <source>%@name · %@lang · APPROVED</source>
        <translation>%@name · %@lang · APPROUVÉ</translation>
    </message>
    <message id="templateVarsNotice">
        <source>Variables are inserted into the template exactly as entered. Check them before sending.</source>
        <translation>Les variables sont insérées telles quelles dans le modèle. Vérifiez-les avant l’envoi.</translation>
    </message>
    <message id="templatePrevStep">
        <source>Back</source>
        <translation>Précédent</translation>
    </message>
    <message id="templateSend">
        <source>Send template</source>
        <translation>Envoyer le modèle</translation>
    </message>
    <message id="templateSentToast">
        <source>Template sent</source>
        <translation>Modèle envoyé</translation>
    </message>
    <message id="templatePreviewLabel">
        <source>Preview</source>
        <translation>Aperçu</translation>
    </message>
    <message id="desktopWaWindowClosedTitle">
        <source>WhatsApp 24-hour service window has expired</source>
        <translation>La fenêtre de service WhatsApp de 24&#xa0;heures a expiré</translation>
    </message>
    <message id="desktopWaWindowClosedDesc">
        <source>Please send a template message from the web app.</source>
        <translation>Veuillez envoyer un message modèle depuis l’application web.</translation>
    </message>
    <message id="desktopWindowChecking">
        <source>Checking sending availability</source>
        <translation>Vérification de la possibilité d’envoi</translation>
    </message>
    <message id="desktopWindowUnknown">
        <source>Sending availability is unknown</source>
        <translation>Possibilité d’envoi inconnue</translation>
    </message>
    <message id="desktopWindowCheckFailed">
        <source>Could not check sending availability</source>
        <translation>Impossible de vérifier la possibilité d’envoi</translation>
    </message>
    <message id="desktopWindowMissingData">
        <source>Conversation or phone details are missing. Complete the contact details, then check again.</source>
        <translation>Les informations de conversation ou de numéro sont manquantes. Complétez les coordonnées du contact, puis vérifiez à nouveau.</translation>
    </message>
    <message id="desktopWindowPausedDesc">
        <source>Free-form sending is not yet confirmed. Input is paused; your draft is kept.</source>
        <translation>L’envoi de messages libres n’est pas encore confirmé. La saisie est suspendue&#xa0;; votre brouillon est conservé.</translation>
    </message>
    <message id="desktopWindowRefresh">
        <source>Check sending availability again</source>
        <translation>Vérifier à nouveau la possibilité d’envoi</translation>
    </message>
    <message id="desktopConversationClosedTitle">
        <source>Conversation closed</source>
        <translation>Conversation fermée</translation>
    </message>
    <message id="desktopConversationClosedDesc">
        <source>The server confirmed this conversation is closed. Free-form input is paused; your draft is kept. Check sending availability again.</source>
        <translation>Le serveur a confirmé que cette conversation est fermée. La saisie libre est suspendue&#xa0;; votre brouillon est conservé. Vérifiez à nouveau la possibilité d’envoi.</translation>
    </message>
    <message id="searchConversation">
        <source>Search conversations</source>
        <translation>Rechercher des conversations</translation>
    </message>
    <message id="no_search_result">
        <source>No matching conversations</source>
        <translation>Aucune conversation correspondante</translation>
    </message>
    <message id="selectAChat">
        <source>Select a chat</source>
        <translation>Sélectionnez une conversation</translation>
    </message>
    <message id="contactInfo">
        <source>Contact info</source>
        <translation>Infos du contact</translation>
    </message>
    <message id="archive">
        <source>Archive</source>
        <translation>Archiver</translation>
    </message>
    <message id="clearMessages">
        <source>Clear messages</source>
        <translation>Effacer les messages</translation>
    </message>
    <message id="projectLabel">
        <source>Project</source>
        <translation>Projet</translation>
    </message>
    <message id="channelTypeLabel">
        <source>Channel</source>
        <translation>Canal</translation>
    </message>
    <message id="escToClose">
        <source>Press Esc to close</source>
        <translation>Appuyez sur Échap pour fermer</translation>
    </message>
    <message id="tabChats">
        <source>Chats</source>
        <translation>Conversations</translation>
    </message>
    <message id="chipAll">
        <source>All</source>
        <translation>Toutes</translation>
    </message>
    <message id="chipPending">
        <source>Pending</source>
        <translation>En attente</translation>
    </message>
    <message id="chipConnected">
        <source>Connected</source>
        <translation>Prises en charge</translation>
    </message>
    <message id="chipStarred">
        <source>Starred</source>
        <translation>Favoris</translation>
    </message>
    <message id="noConversations">
        <source>No chats yet</source>
        <translation>Aucune conversation pour le moment</translation>
    </message>
    <message id="noConversationsHint">
        <source>New conversations will appear here.</source>
        <translation>Les nouvelles conversations apparaîtront ici.</translation>
    </message>
    <message id="viewMyChats">
        <source>View my chats</source>
        <translation>Voir mes conversations</translation>
    </message>
    <message id="chipEmptyPending">
        <source>No pending conversations</source>
        <translation>Aucune conversation en attente</translation>
    </message>
    <message id="chipEmptyConnected">
        <source>No connected conversations</source>
        <translation>Aucune conversation prise en charge</translation>
    </message>
    <message id="chipEmptyStarred">
        <source>No starred conversations</source>
        <translation>Aucune conversation en favori</translation>
    </message>
    <message id="searchMatchCount">
        <source>%@count results</source>
        <translation>%@count résultats</translation>
    </message>
    <message id="searchNoResultHint">
        <source>Try a different name, phone number or keyword.</source>
        <translation>Essayez un autre nom, numéro de téléphone ou mot-clé.</translation>
    </message>
    <message id="starredToast">
        <source>★ Starred %@name</source>
        <translation>★ Ajouté aux favoris&#xa0;: %@name</translation>
    </message>
    <message id="unstarredToast">
        <source>Unstarred %@name</source>
        <translation>Retiré des favoris&#xa0;: %@name</translation>
    </message>
    <message id="pendingStackTitle">
        <source>Waiting requests</source>
        <translation>Demandes en attente</translation>
    </message>
    <message id="myMessagePrefix">
        <source>Me: </source>
        <translation>Moi&#xa0;: </translation>
    </message>
    <message id="desktopEmptyListTitle">
        <source>Pick a project to start chatting</source>
        <translation>Choisissez un projet pour commencer à discuter</translation>
    </message>
    <message id="desktopEmptyListDetail">
        <source>Once a project is selected, conversations appear in this column.</source>
        <translation>Une fois un projet sélectionné, les conversations s’affichent dans cette colonne.</translation>
    </message>
    <message id="desktopEmptyChatTitle">
        <source>Select a conversation</source>
        <translation>Sélectionnez une conversation</translation>
    </message>
    <message id="desktopEmptyChatDetail">
        <source>Open a contact in the middle column, then reply here.</source>
        <translation>Ouvrez un contact dans la colonne du milieu, puis répondez ici.</translation>
    </message>
    <message id="desktopNoLeadIdTag">
        <source>No leadId</source>
        <translation>Aucun prospect lié</translation>
    </message>
    <message id="desktopMyConversations">
        <source>My chats</source>
        <translation>Mes conversations</translation>
    </message>
    <message id="desktopWaitingConversations">
        <source>Waiting</source>
        <translation>En attente</translation>
    </message>
    <message id="desktopRequestReadOnly">
        <source>This conversation is read-only</source>
        <translation>Cette conversation est en lecture seule</translation>
    </message>
    <message id="desktopRequestReadOnlyDesc">
        <source>Assign this conversation to your account on the web, then retry to refresh.</source>
        <translation>Attribuez d’abord cette conversation à votre compte sur le web, puis cliquez sur Réessayer pour actualiser.</translation>
    </message>
    <message id="desktopMessagesLoadFailed">
        <source>Could not load messages</source>
        <translation>Impossible de charger les messages</translation>
    </message>
    <message id="desktopAssignedConversations">
        <source>Assigned</source>
        <translation>Attribuées</translation>
    </message>
    <message id="desktopFavoriteConversations">
        <source>Favorites</source>
        <translation>Favoris</translation>
    </message>
    <message id="desktopRequestLoadFailed">
        <source>Could not load requests</source>
        <translation>Impossible de charger les demandes</translation>
    </message>
    <message id="desktopFavoriteLoadFailed">
        <source>Could not load favorites</source>
        <translation>Impossible de charger les favoris</translation>
    </message>
    <message id="desktopListTooLarge">
        <source>This project has more conversations than the app can load at once. Ask your administrator to archive old conversations, then retry.</source>
        <translation>Ce projet compte plus de conversations que l’application ne peut en charger en une fois. Demandez à votre administrateur d’archiver les anciennes conversations, puis réessayez.</translation>
    </message>
    <message id="desktopArchived">
        <source>Archived</source>
        <translation>Archivées</translation>
    </message>
    <message id="desktopArchivedEmptyTitle">
        <source>No archived conversations</source>
        <translation>Aucune conversation archivée</translation>
    </message>
    <message id="desktopArchivedEmptyDetail">
        <source>Archived conversations appear in this column. If the network just failed, tap “Archived” again to reload.</source>
        <translation>Les conversations archivées s’affichent dans cette colonne. Si le réseau vient d’échouer, cliquez à nouveau sur «&#xa0;Archivées&#xa0;» pour recharger.</translation>
    </message>
    <message id="desktopProjectSwitchedToast">
        <source>Project switched; the previous conversation was closed</source>
        <translation>Projet changé ; la conversation précédente a été fermée</translation>
    </message>
    <message id="desktopCurrentSessionKept">
        <source>Current conversation kept</source>
        <translation>Conversation en cours conservée</translation>
    </message>
    <message id="desktopLocalSaveFailed">
        <source>Could not save data on this computer. Check the free disk space</source>
        <translation>Impossible d’enregistrer les données sur cet ordinateur. Vérifiez l’espace disque disponible</translation>
    </message>
    <message id="whatsappSupport">
        <source>WhatsApp Support</source>
        <translation>Assistance WhatsApp</translation>
    </message>
    <message id="editContact">
        <source>Edit contact</source>
        <translation>Modifier le contact</translation>
    </message>
    <message id="contactDetails">
        <source>Contact details</source>
        <translation>Coordonnées du contact</translation>
    </message>
    <message id="contactName">
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message id="contactCompany">
        <source>Company</source>
        <translation>Entreprise</translation>
    </message>
    <message id="contactAddress">
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message id="contactSaved">
        <source>Contact saved</source>
        <translation>Contact enregistré</translation>
    </message>
    <message id="contactEditorClose">
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message id="contactEditUnavailable">
        <source>This contact cannot be edited yet</source>
        <translation>Ce contact ne peut pas encore être modifié</translation>
    </message>
    <message id="no_contacts">
        <source>No contacts</source>
        <translation>Aucun contact</translation>
    </message>
    <message id="contactPhone">
        <source>Phone</source>
        <translation>Téléphone</translation>
    </message>
    <message id="repeatBuyer">
        <source>Repeat buyer</source>
        <translation>Client fidèle</translation>
    </message>
    <message id="tags">
        <source>Tags</source>
        <translation>Étiquettes</translation>
    </message>
    <message id="tagHighIntent">
        <source>High intent</source>
        <translation>Fort intérêt</translation>
    </message>
    <message id="tagEnglishClient">
        <source>English-speaking client</source>
        <translation>Client anglophone</translation>
    </message>
    <message id="publicProfile">
        <source>Public profile</source>
        <translation>Profil public</translation>
    </message>
    <message id="contactEmail">
        <source>Email</source>
        <translation>E-mail</translation>
    </message>
    <message id="contactChannel">
        <source>Channel</source>
        <translation>Canal</translation>
    </message>
    <message id="contactOwner">
        <source>Owner</source>
        <translation>Responsable</translation>
    </message>
    <message id="contactAlias">
        <source>Alias</source>
        <translation>Surnom</translation>
    </message>
    <message id="contactNotBound">
        <source>Not linked</source>
        <translation>Non associé</translation>
    </message>
    <message id="sendMessage">
        <source>Send message</source>
        <translation>Envoyer un message</translation>
    </message>
    <message id="activeAt">
        <source>Active %@time</source>
        <translation>Actif %@time</translation>
    </message>
    <message id="searchContacts">
        <source>Search contacts (name / phone / channel)</source>
        <translation>Rechercher des contacts (nom / téléphone / canal)</translation>
    </message>
    <message id="followupTodos">
        <source>Follow-up todos</source>
        <translation>Tâches de suivi</translation>
    </message>
    <message id="followupLocalOnly">
        <source>Saved on this device only</source>
        <translation>Enregistré sur cet appareil uniquement</translation>
    </message>
    <message id="followupTodo1">
        <source>Send first follow-up message</source>
        <translation>Envoyer un premier message de suivi</translation>
    </message>
    <message id="followupTodo2">
        <source>Confirm needs &amp; budget</source>
        <translation>Confirmer les besoins et le budget</translation>
    </message>
    <message id="followupTodo3">
        <source>Send product materials</source>
        <translation>Envoyer la documentation produit</translation>
    </message>
    <message id="followupTodo4">
        <source>Schedule next follow-up</source>
        <translation>Planifier le prochain suivi</translation>
    </message>
    <message id="followupStageTitle">
        <source>Follow-up stage</source>
        <translation>Étape de suivi</translation>
    </message>
    <message id="followupStageInquiry">
        <source>Inquiry</source>
        <translation>Demande</translation>
    </message>
    <message id="followupStageTrial">
        <source>Trial</source>
        <translation>Essai</translation>
    </message>
    <message id="followupStageQuote">
        <source>Quote</source>
        <translation>Devis</translation>
    </message>
    <message id="followupStageDeal">
        <source>Deal</source>
        <translation>Vente</translation>
    </message>
    <message id="goToChat">
        <source>Open chat</source>
        <translation>Ouvrir la conversation</translation>
    </message>
    <message id="noContactsHint">
        <source>No contacts yet</source>
        <translation>Aucun contact pour le moment</translation>
    </message>
    <message id="contactInfoSection">
        <source>Contact details</source>
        <translation>Coordonnées</translation>
    </message>
    <message id="desktopReadonlyContactNote">
        <source>No leadId, read-only. Adding contacts is not supported.</source>
        <translation>Aucun prospect lié, lecture seule. L’ajout de contacts n’est pas pris en charge.</translation>
    </message>
    <message id="workTimeStatus">
        <source>Work status</source>
        <translation>Disponibilité</translation>
    </message>
    <message id="newMessageNotify">
        <source>New message notifications</source>
        <translation>Notifications de nouveaux messages</translation>
    </message>
    <message id="projectSpace">
        <source>Project space</source>
        <translation>Espace projet</translation>
    </message>
    <message id="translateTargetLang">
        <source>Translation target language</source>
        <translation>Langue cible de traduction</translation>
    </message>
    <message id="autoTranslateDesc">
        <source>Automatically translate incoming customer messages</source>
        <translation>Traduire automatiquement les messages reçus des clients</translation>
    </message>
    <message id="liveTranslate">
        <source>Live translation</source>
        <translation>Traduction instantanée</translation>
    </message>
    <message id="liveTranslateDesc">
        <source>Preview the translation of your reply while you type</source>
        <translation>Prévisualisez la traduction de votre réponse pendant la saisie</translation>
    </message>
    <message id="goToWebManagement">
        <source>Web management</source>
        <translation>Gestion sur le web</translation>
    </message>
    <message id="goToWebManagementValue">
        <source>Open the web console</source>
        <translation>Ouvrir la console web</translation>
    </message>
    <message id="helpFeedback">
        <source>Help &amp; feedback</source>
        <translation>Aide et commentaires</translation>
    </message>
    <message id="versionInvitation">
        <source>Korva Mobile v%@version (build %@build) · Invitation only</source>
        <translation>Korva Mobile v%@version (build %@build) · Sur invitation uniquement</translation>
    </message>
    <message id="translateTargetPickerTitle">
        <source>Translation target language</source>
        <translation>Langue cible de traduction</translation>
    </message>
    <message id="translateTargetPickerSubtitle">
        <source>Messages will be translated into the selected language</source>
        <translation>Les messages seront traduits dans la langue choisie</translation>
    </message>
    <message id="desktopAccountSection">
        <source>Account</source>
        <translation>Compte</translation>
    </message>
    <message id="desktopAccountActionsSection">
        <source>Account actions</source>
        <translation>Actions du compte</translation>
    </message>
    <message id="desktopVersionLabel">
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message id="desktopProjectSection">
        <source>Project</source>
        <translation>Projet</translation>
    </message>
    <message id="desktopPopoverClose">
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message id="desktopChatPageBack">
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message id="desktopCurrentProject">
        <source>Current project</source>
        <translation>Projet actuel</translation>
    </message>
    <message id="desktopUiLanguageSection">
        <source>Interface language</source>
        <translation>Langue de l’interface</translation>
    </message>
    <message id="desktopTranslateSettings">
        <source>Translation settings</source>
        <translation>Paramètres de traduction</translation>
    </message>
    <message id="desktopTranslateSettingsHint">
        <source>Target language &amp; auto-translate</source>
        <translation>Langue cible et traduction automatique</translation>
    </message>
    <message id="desktopAutoTranslate">
        <source>Auto-translate</source>
        <translation>Traduction automatique</translation>
    </message>
    <message id="desktopTranslatePreviewNote">
        <source>The preview only shows what gets translated and into which language.</source>
        <translation>L’aperçu indique seulement ce qui est traduit et dans quelle langue.</translation>
    </message>
    <message id="desktopTranslatePreviewSource">
        <source>Source: Please write the header as the customer name.</source>
        <translation>Original&#xa0;: veuillez indiquer le nom du client dans l’en-tête.</translation>
    </message>
    <message id="desktopTranslatePreviewTargetPrefix">
        <source>Translation: Please write the header as </source>
        <translation>Traduction&#xa0;: veuillez indiquer dans l’en-tête </translation>
    </message>
    <message id="desktopBackToSettings">
        <source>Back to settings</source>
        <translation>Retour aux paramètres</translation>
    </message>
    <message id="desktopDistributionSection">
        <source>Distribution</source>
        <translation>Diffusion</translation>
    </message>
    <message id="desktopDistributionSameUi">
        <source>The desktop app uses the same interface as the mobile app</source>
        <translation>L’application de bureau utilise la même interface que l’application mobile</translation>
    </message>
    <message id="desktopDistributionUpdate">
        <source>Updates are installed by replacing the program files</source>
        <translation>Les mises à jour s’installent en remplaçant les fichiers du programme</translation>
    </message>
    <message id="desktopDistributionFiles">
        <source>The program and its data folder must stay together</source>
        <translation>Le programme et son dossier de données doivent rester ensemble</translation>
    </message>
    <message id="desktopDistributionDelete">
        <source>To uninstall, delete the program folder</source>
        <translation>Pour désinstaller, supprimez le dossier du programme</translation>
    </message>
    <message id="desktopDistributionLinks">
        <source>Links open in your default browser</source>
        <translation>Les liens s’ouvrent dans votre navigateur par défaut</translation>
    </message>
    <message id="desktopWebAdmin">
        <source>Web admin</source>
        <translation>Administration web</translation>
    </message>
    <message id="desktopHelpLink">
        <source>Help</source>
        <translation>Aide</translation>
    </message>
    <message id="desktopInfoLink">
        <source>Informational link</source>
        <translation>Lien d’information</translation>
    </message>
    <message id="desktopInfoLinkDialog">
        <source>Informational link, not an in-app purchase. This version does not open external sites.</source>
        <translation>Lien d’information&#xa0;: il ne s’agit pas d’un achat intégré. Cette version n’ouvre pas de sites externes.</translation>
    </message>
    <message id="desktopPrivacyShort">
        <source>Privacy</source>
        <translation>Confidentialité</translation>
    </message>
    <message id="desktopAboutShort">
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message id="desktopSettingsBack">
        <source>Back to chats</source>
        <translation>Retour aux conversations</translation>
    </message>
    <message id="browserOpenFailed">
        <source>Could not open a browser. Please check your network or browser settings.</source>
        <translation>Impossible d’ouvrir un navigateur. Vérifiez votre connexion réseau ou les paramètres de votre navigateur.</translation>
    </message>
    <message id="languageZhHans">
        <source>简体中文</source>
        <translation>简体中文</translation>
    </message>
    <message id="languageZhHant">
        <source>繁體中文</source>
        <translation>繁體中文</translation>
    </message>
    <message id="languageEnglish">
        <source>English</source>
        <translation>English</translation>
    </message>
    <message id="languageFrench">
        <source>Français</source>
        <translation>Français</translation>
    </message>
    <message id="languageSpanish">
        <source>Español</source>
        <translation>Español</translation>
    </message>
    <message id="copilotTitle">
        <source>Reply suggestions</source>
        <translation>Suggestions de réponse</translation>
    </message>
    <message id="copilotLangPrefix">
        <source>Per customer language (%@lang)</source>
        <translation>Selon la langue du client (%@lang)</translation>
    </message>
    <message id="copilotAdopt">
        <source>Use suggestion</source>
        <translation>Utiliser la suggestion</translation>
    </message>
    <message id="onboardingSkip">
        <source>Skip</source>
        <translation>Passer</translation>
    </message>
    <message id="onboardingTitle1">
        <source>All your chats in one place</source>
        <translation>Toutes vos conversations au même endroit</translation>
    </message>
    <message id="onboardingDesc1">
        <source>Handle WhatsApp, LINE and website chats from a single inbox.</source>
        <translation>Traitez les conversations WhatsApp, LINE et du site web depuis une seule boîte de réception.</translation>
    </message>
    <message id="onboardingTitle2">
        <source>Talk in your customer&apos;s language</source>
        <translation>Parlez la langue de vos clients</translation>
    </message>
    <message id="onboardingDesc2">
        <source>Messages are translated automatically, and you can preview your reply before sending.</source>
        <translation>Les messages sont traduits automatiquement et vous pouvez prévisualiser votre réponse avant l’envoi.</translation>
    </message>
    <message id="onboardingTitle3">
        <source>Let AI handle the rush</source>
        <translation>Laissez l’IA gérer l’affluence</translation>
    </message>
    <message id="onboardingDesc3">
        <source>Turn on AI hosting to answer customers instantly, and take over whenever you want.</source>
        <translation>Activez la gestion par l’IA pour répondre instantanément aux clients et reprenez la main quand vous le souhaitez.</translation>
    </message>
    <message id="onboardingStart">
        <source>Get started</source>
        <translation>Commencer</translation>
    </message>
    <message id="credential_store_waiting">
        <source>Waiting for the system keyring. If it asks for a password, answer it to continue.</source>
        <translation>En attente du trousseau de clés du système. S’il demande un mot de passe, répondez-y pour continuer.</translation>
    </message>
    <message id="live_reconnecting">
        <source>Reconnecting…</source>
        <translation>Reconnexion…</translation>
    </message>
</context>
</TS>
