<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES" sourcelanguage="en_US">
<context>
    <name></name>
    <message id="appName">
        <source>Log in to Korva</source>
        <translation>Iniciar sesión en Korva</translation>
    </message>
    <message id="login">
        <source>Login</source>
        <translation>Iniciar sesión</translation>
    </message>
    <message id="username">
        <source>Please input username</source>
        <translation>Introduce tu nombre de usuario</translation>
    </message>
    <message id="password">
        <source>Please input password</source>
        <translation>Introduce tu contraseña</translation>
    </message>
    <message id="capsLockOn">
        <source>Caps Lock is on</source>
        <translation>Bloq Mayús está activado</translation>
    </message>
    <message id="showPassword">
        <source>Show password</source>
        <translation>Mostrar contraseña</translation>
    </message>
    <message id="hidePassword">
        <source>Hide password</source>
        <translation>Ocultar contraseña</translation>
    </message>
    <message id="loginFailed">
        <source>Login failed</source>
        <translation>Error al iniciar sesión</translation>
    </message>
    <message id="project_load_failed">
        <source>Could not load projects. Check your connection and try again</source>
        <translation>No se han podido cargar los proyectos. Comprueba la conexión y vuelve a intentarlo</translation>
    </message>
    <message id="accountApplyInfo">
        <source>Account Application Info</source>
        <translation>Cómo obtener una cuenta</translation>
    </message>
    <message id="accountApplyDesc">
        <source>This app is for your company&apos;s internal staff only. Accounts are created by your company&apos;s administrators; please contact them to get one.</source>
        <translation>Esta aplicación es solo para el personal interno de tu empresa. Las cuentas las crean los administradores de la empresa; ponte en contacto con ellos para obtener una.</translation>
    </message>
    <message id="enterpriseAppDesc">
        <source>Only for enterprise internal employees, accounts are created by enterprise administrators</source>
        <translation>Solo para empleados de la empresa; las cuentas las crean sus administradores</translation>
    </message>
    <message id="login_loading">
        <source>Logging in...</source>
        <translation>Iniciando sesión…</translation>
    </message>
    <message id="logging_in">
        <source>Logging in...</source>
        <translation>Iniciando sesión…</translation>
    </message>
    <message id="please_enter_credentials">
        <source>Please enter username and password</source>
        <translation>Introduce el usuario y la contraseña</translation>
    </message>
    <message id="invalid_credentials">
        <source>Invalid username or password</source>
        <translation>Usuario o contraseña incorrectos</translation>
    </message>
    <message id="authentication_failed">
        <source>Incorrect account or password</source>
        <translation>Cuenta o contraseña incorrectas</translation>
    </message>
    <message id="invalid_email">
        <source>Please enter a valid email address</source>
        <translation>Introduce una dirección de correo electrónico válida</translation>
    </message>
    <message id="password_too_short">
        <source>Password must be at least 8 characters</source>
        <translation>La contraseña debe tener al menos 8 caracteres</translation>
    </message>
    <message id="im_token_unavailable">
        <source>IM service unavailable, some features may not work. Please try again later.</source>
        <translation>El servicio de mensajería instantánea no está disponible y algunas funciones pueden no funcionar. Vuelve a intentarlo más tarde.</translation>
    </message>
    <message id="user_disabled">
        <source>User account has been disabled</source>
        <translation>La cuenta de usuario se ha desactivado</translation>
    </message>
    <message id="unknown_user">
        <source>Unknown User</source>
        <translation>Usuario desconocido</translation>
    </message>
    <message id="email_not_set">
        <source>Email not set</source>
        <translation>Correo electrónico no configurado</translation>
    </message>
    <message id="no_project_selected">
        <source>No project selected</source>
        <translation>No hay ningún proyecto seleccionado</translation>
    </message>
    <message id="no_active_project">
        <source>No active projects</source>
        <translation>No hay proyectos activos</translation>
    </message>
    <message id="no_project_data">
        <source>No project data available</source>
        <translation>No hay datos del proyecto</translation>
    </message>
    <message id="projectSwitch">
        <source>Project Switch</source>
        <translation>Cambiar de proyecto</translation>
    </message>
    <message id="switch_project_hint">
        <source>Select the project you want to work in</source>
        <translation>Selecciona el proyecto en el que quieres trabajar</translation>
    </message>
    <message id="confirm_switch_project">
        <source>Switch to project &quot;@projectName&quot;?</source>
        <translation>¿Cambiar al proyecto «@projectName»?</translation>
    </message>
    <message id="confirm_logout">
        <source>Are you sure you want to log out?</source>
        <translation>¿Seguro que quieres cerrar sesión?</translation>
    </message>
    <message id="logout">
        <source>Logout</source>
        <translation>Cerrar sesión</translation>
    </message>
    <message id="relogin">
        <source>Log in again</source>
        <translation>Volver a iniciar sesión</translation>
    </message>
    <message id="error301">
        <source>Your account has logged in on another device</source>
        <translation>Tu cuenta ha iniciado sesión en otro dispositivo</translation>
    </message>
    <message id="error301Desc">
        <source>Please log in again</source>
        <translation>Vuelve a iniciar sesión</translation>
    </message>
    <message id="unknownProject">
        <source>Unknown project</source>
        <translation>Proyecto desconocido</translation>
    </message>
    <message id="unknownRole">
        <source>Unknown role</source>
        <translation>Rol desconocido</translation>
    </message>
    <message id="appTagline">
        <source>Customer conversations, all in one place</source>
        <translation>Todas las conversaciones con clientes en un solo lugar</translation>
    </message>
    <message id="inviteOnlyHint">
        <source>Korva is invitation only. Ask your administrator for an account.</source>
        <translation>Korva funciona solo por invitación. Pide una cuenta a tu administrador.</translation>
    </message>
    <message id="emailLabel">
        <source>Email</source>
        <translation>Correo electrónico</translation>
    </message>
    <message id="passwordLabel">
        <source>Password</source>
        <translation>Contraseña</translation>
    </message>
    <message id="termsPrefix">
        <source>By logging in, you agree to the </source>
        <translation>Al iniciar sesión, aceptas los </translation>
    </message>
    <message id="termsOfService">
        <source>Terms of Service</source>
        <translation>Términos del servicio</translation>
    </message>
    <message id="and">
        <source> and </source>
        <translation> y </translation>
    </message>
    <message id="privacyPolicyShort">
        <source>Privacy Policy</source>
        <translation>Política de privacidad</translation>
    </message>
    <message id="accountLine">
        <source>Account: %@account · %@count project spaces</source>
        <translation>Cuenta: %@account · %@count espacios de proyecto</translation>
    </message>
    <message id="accountLineSingular">
        <source>Account: %@account · 1 project space</source>
        <translation>Cuenta: %@account · 1 espacio de proyecto</translation>
    </message>
    <message id="networkError">
        <source>Network error, please try again later</source>
        <translation>Error de red, vuelve a intentarlo más tarde</translation>
    </message>
    <message id="network_timeout">
        <source>Request timed out, please try again</source>
        <translation>Tiempo de espera agotado, vuelve a intentarlo</translation>
    </message>
    <message id="network_no_connection">
        <source>No network connection, please check your settings</source>
        <translation>No hay conexión de red, comprueba los ajustes</translation>
    </message>
    <message id="network_server_error">
        <source>Server error, please try again later</source>
        <translation>Error del servidor, vuelve a intentarlo más tarde</translation>
    </message>
    <message id="network_cancelled">
        <source>Request cancelled</source>
        <translation>Solicitud cancelada</translation>
    </message>
    <message id="network_unknown">
        <source>Unknown network error</source>
        <translation>Error de red desconocido</translation>
    </message>
    <message id="error_device_conflict">
        <source>Your account has logged in on another device</source>
        <translation>Tu cuenta ha iniciado sesión en otro dispositivo</translation>
    </message>
    <message id="error_token_expired">
        <source>Session expired, please login again</source>
        <translation>La sesión ha caducado, vuelve a iniciar sesión</translation>
    </message>
    <message id="error_forbidden">
        <source>Access denied</source>
        <translation>Acceso denegado</translation>
    </message>
    <message id="error_not_found">
        <source>Resource not found</source>
        <translation>No se ha encontrado el recurso</translation>
    </message>
    <message id="error_server">
        <source>Server error, please try again later</source>
        <translation>Error del servidor, vuelve a intentarlo más tarde</translation>
    </message>
    <message id="error_bad_request">
        <source>Invalid request parameters</source>
        <translation>Parámetros de solicitud no válidos</translation>
    </message>
    <message id="operation_failed">
        <source>Operation failed, please try again</source>
        <translation>La operación ha fallado, vuelve a intentarlo</translation>
    </message>
    <message id="contacts">
        <source>Contacts</source>
        <translation>Contactos</translation>
    </message>
    <message id="profile">
        <source>Profile</source>
        <translation>Perfil</translation>
    </message>
    <message id="chat">
        <source>Chat</source>
        <translation>Conversación</translation>
    </message>
    <message id="settings">
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
    <message id="send">
        <source>Send</source>
        <translation>Enviar</translation>
    </message>
    <message id="inputMessage">
        <source>Enter a message</source>
        <translation>Escribe un mensaje</translation>
    </message>
    <message id="language">
        <source>Language</source>
        <translation>Idioma</translation>
    </message>
    <message id="privacyPolicy">
        <source>Privacy Policy</source>
        <translation>Política de privacidad</translation>
    </message>
    <message id="aboutUs">
        <source>About Us</source>
        <translation>Sobre nosotros</translation>
    </message>
    <message id="selectLanguage">
        <source>Select Language</source>
        <translation>Seleccionar idioma</translation>
    </message>
    <message id="chinese">
        <source>Chinese</source>
        <translation>Chino</translation>
    </message>
    <message id="english">
        <source>English</source>
        <translation>Inglés</translation>
    </message>
    <message id="privacyPolicyContent">
        <source>We only collect the information needed to provide the customer service chat features, such as your account details and the conversations you handle. Your data is stored securely and is never shared with third parties without your consent.</source>
        <translation>Solo recopilamos la información necesaria para ofrecer las funciones de mensajería de atención al cliente, como los datos de tu cuenta y las conversaciones que gestionas. Tus datos se almacenan de forma segura y nunca se comparten con terceros sin tu consentimiento.</translation>
    </message>
    <message id="aboutUsContent">
        <source>Korva Service v%@version%
Enterprise-level customer service chat app</source>
        <translation>Korva Service v%@version%
Aplicación de mensajería de atención al cliente para empresas</translation>
    </message>
    <message id="loading">
        <source>Loading...</source>
        <translation>Cargando…</translation>
    </message>
    <message id="sending">
        <source>Sending...</source>
        <translation>Enviando…</translation>
    </message>
    <message id="uploading">
        <source>Uploading...</source>
        <translation>Subiendo…</translation>
    </message>
    <message id="uploadFailed">
        <source>Upload failed</source>
        <translation>No se pudo subir el archivo</translation>
    </message>
    <message id="confirm">
        <source>Confirm</source>
        <translation>Confirmar</translation>
    </message>
    <message id="cancel">
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message id="save">
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message id="retry">
        <source>Retry</source>
        <translation>Reintentar</translation>
    </message>
    <message id="unknown">
        <source>Unknown</source>
        <translation>Desconocido</translation>
    </message>
    <message id="edit">
        <source>Edit</source>
        <translation>Editar</translation>
    </message>
    <message id="next">
        <source>Next</source>
        <translation>Siguiente</translation>
    </message>
    <message id="today">
        <source>Today</source>
        <translation>Hoy</translation>
    </message>
    <message id="yesterday">
        <source>Yesterday</source>
        <translation>Ayer</translation>
    </message>
    <message id="monday">
        <source>Monday</source>
        <translation>Lunes</translation>
    </message>
    <message id="tuesday">
        <source>Tuesday</source>
        <translation>Martes</translation>
    </message>
    <message id="wednesday">
        <source>Wednesday</source>
        <translation>Miércoles</translation>
    </message>
    <message id="thursday">
        <source>Thursday</source>
        <translation>Jueves</translation>
    </message>
    <message id="friday">
        <source>Friday</source>
        <translation>Viernes</translation>
    </message>
    <message id="saturday">
        <source>Saturday</source>
        <translation>Sábado</translation>
    </message>
    <message id="sunday">
        <source>Sunday</source>
        <translation>Domingo</translation>
    </message>
    <message id="monthShort1">
        <source>Jan</source>
        <translation>ene.</translation>
    </message>
    <message id="monthShort2">
        <source>Feb</source>
        <translation>feb.</translation>
    </message>
    <message id="monthShort3">
        <source>Mar</source>
        <translation>mar.</translation>
    </message>
    <message id="monthShort4">
        <source>Apr</source>
        <translation>abr.</translation>
    </message>
    <message id="monthShort5">
        <source>May</source>
        <translation>may.</translation>
    </message>
    <message id="monthShort6">
        <source>Jun</source>
        <translation>jun.</translation>
    </message>
    <message id="monthShort7">
        <source>Jul</source>
        <translation>jul.</translation>
    </message>
    <message id="monthShort8">
        <source>Aug</source>
        <translation>ago.</translation>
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
        <translation>dic.</translation>
    </message>
    <message id="no_messages">
        <source>No messages yet</source>
        <translation>Todavía no hay mensajes</translation>
    </message>
    <message id="loading_more">
        <source>Loading...</source>
        <translation>Cargando…</translation>
    </message>
    <message id="no_more_messages">
        <source>No more messages</source>
        <translation>No hay más mensajes</translation>
    </message>
    <message id="image_load_failed">
        <source>Image load failed</source>
        <translation>Error al cargar la imagen</translation>
    </message>
    <message id="audio_load_failed">
        <source>Audio load failed</source>
        <translation>Error al cargar el audio</translation>
    </message>
    <message id="video_load_failed">
        <source>Video load failed</source>
        <translation>Error al cargar el vídeo</translation>
    </message>
    <message id="media_close">
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message id="message_placeholder">
        <source>Type a message...</source>
        <translation>Escribe un mensaje…</translation>
    </message>
    <message id="translate_mode_hint">
        <source>Translate mode: your message will be sent as-is; tap “Use” to send the translation</source>
        <translation>Se envía tal cual; «Usar» envía la traducción</translation>
    </message>
    <message id="send_failed">
        <source>Send failed</source>
        <translation>Error al enviar</translation>
    </message>
    <message id="send_failed_detail">
        <source>Error details</source>
        <translation>Detalles del error</translation>
    </message>
    <message id="msg_copy">
        <source>Copy</source>
        <translation>Copiar</translation>
    </message>
    <message id="msg_quote">
        <source>Quote</source>
        <translation>Citar</translation>
    </message>
    <message id="msg_translate">
        <source>Translate</source>
        <translation>Traducir</translation>
    </message>
    <message id="msg_copied">
        <source>Copied</source>
        <translation>Copiado</translation>
    </message>
    <message id="translate">
        <source>Translation</source>
        <translation>Traducción</translation>
    </message>
    <message id="translateTarget">
        <source>Translate to</source>
        <translation>Traducir a</translation>
    </message>
    <message id="autoTranslate">
        <source>Auto-translate</source>
        <translation>Traducción automática</translation>
    </message>
    <message id="translate_from">
        <source>Translated</source>
        <translation>Traducido</translation>
    </message>
    <message id="change_language">
        <source>Change Language</source>
        <translation>Cambiar idioma</translation>
    </message>
    <message id="media_image_label">
        <source>[Image]</source>
        <translation>[Imagen]</translation>
    </message>
    <message id="media_audio_label">
        <source>[Audio]</source>
        <translation>[Mensaje de voz]</translation>
    </message>
    <message id="media_video_label">
        <source>[Video]</source>
        <translation>[Vídeo]</translation>
    </message>
    <message id="quote_not_found">
        <source>Original message unavailable</source>
        <translation>El mensaje original no está disponible</translation>
    </message>
    <message id="media_select">
        <source>Send Media</source>
        <translation>Enviar archivo multimedia</translation>
    </message>
    <message id="media_photo">
        <source>Photo</source>
        <translation>Imagen</translation>
    </message>
    <message id="media_video">
        <source>Video</source>
        <translation>Vídeo</translation>
    </message>
    <message id="media_send_photo">
        <source>Send this photo?</source>
        <translation>¿Enviar esta imagen?</translation>
    </message>
    <message id="media_send_video">
        <source>Send this video?</source>
        <translation>¿Enviar este vídeo?</translation>
    </message>
    <message id="media_camera">
        <source>Camera</source>
        <translation>Cámara</translation>
    </message>
    <message id="realtime_translate">
        <source>Real-time translation</source>
        <translation>Traducción en tiempo real</translation>
    </message>
    <message id="translating">
        <source>Translating...</source>
        <translation>Traduciendo…</translation>
    </message>
    <message id="select_translate_target">
        <source>Select target language</source>
        <translation>Seleccionar idioma de destino</translation>
    </message>
    <message id="use_translation">
        <source>Use</source>
        <translation>Usar</translation>
    </message>
    <message id="waiting_input">
        <source>Waiting for input...</source>
        <translation>Esperando texto…</translation>
    </message>
    <message id="translateBadge">
        <source>TR</source>
        <translation>TRAD</translation>
    </message>
    <message id="searchFeatureComingSoon">
        <source>Search is coming soon</source>
        <translation>La búsqueda estará disponible pronto</translation>
    </message>
    <message id="currentOnline">
        <source>Online now</source>
        <translation>En línea ahora</translation>
    </message>
    <message id="currentOnlineShort">
        <source>Online</source>
        <translation>En línea</translation>
    </message>
    <message id="ai_hosted">
        <source>AI hosted</source>
        <translation>Gestionado por IA</translation>
    </message>
    <message id="conversation_active">
        <source>In conversation</source>
        <translation>Conversación en curso</translation>
    </message>
    <message id="aiHostBannerTitle">
        <source>AI is handling this chat</source>
        <translation>La IA está atendiendo esta conversación</translation>
    </message>
    <message id="aiHostBannerDesc">
        <source>AI replies instantly within the 24h window. Take over anytime.</source>
        <translation>La IA responde al instante dentro de la ventana de 24&#xa0;h. Puedes tomar el control cuando quieras.</translation>
    </message>
    <message id="conversationActiveBannerDesc">
        <source>The conversation is active. Enable AI hosting anytime.</source>
        <translation>La conversación está en curso. Puedes activar la gestión por IA cuando quieras.</translation>
    </message>
    <message id="aiHostWebOnlyDesc">
        <source>AI hosting can only be configured in the web console.</source>
        <translation>La gestión por IA solo se puede configurar desde la consola web.</translation>
    </message>
    <message id="aiHostGoToSettings">
        <source>Go to settings</source>
        <translation>Ir a ajustes</translation>
    </message>
    <message id="takeOver">
        <source>Take over</source>
        <translation>Tomar el control</translation>
    </message>
    <message id="takenOverToast">
        <source>You are now handling this chat</source>
        <translation>Ahora atiendes tú esta conversación</translation>
    </message>
    <message id="aiHostedStatusOn">
        <source>AI hosting on</source>
        <translation>Gestión por IA activada</translation>
    </message>
    <message id="aiHostedStatusOff">
        <source>AI hosting off</source>
        <translation>Gestión por IA desactivada</translation>
    </message>
    <message id="aiHostNotReady">
        <source>AI hosting is unavailable. Ask your admin to configure conversation rules and the knowledge base first.</source>
        <translation>La gestión por IA no está disponible. Pide primero a tu administrador que configure las reglas de conversación y la base de conocimientos.</translation>
    </message>
    <message id="desktopAiHostSection">
        <source>AI hosting</source>
        <translation>Gestión por IA</translation>
    </message>
    <message id="desktopAiHostUnavailable">
        <source>Conversation details are incomplete. Reopen the conversation.</source>
        <translation>Faltan datos de la conversación. Vuelve a abrirla.</translation>
    </message>
    <message id="aiHostStatusLoadFailed">
        <source>Could not load AI hosting status</source>
        <translation>No se ha podido cargar el estado de la gestión por IA</translation>
    </message>
    <message id="aiHostStatusRetryHint">
        <source>Retry to confirm this customer before switching</source>
        <translation>Vuelve a intentarlo para confirmar el estado de este cliente antes de cambiar</translation>
    </message>
    <message id="windowOpen">
        <source>24h window · %@hours h left</source>
        <translation>Ventana de 24&#xa0;h · quedan %@hours&#xa0;h</translation>
    </message>
    <message id="windowExpiring">
        <source>24h window closing soon</source>
        <translation>La ventana de 24&#xa0;h se cerrará pronto</translation>
    </message>
    <message id="windowClosed">
        <source>24h window closed</source>
        <translation>Ventana de 24&#xa0;h cerrada</translation>
    </message>
    <message id="windowExpiredSeparator">
        <source>24h service window closed at %@time</source>
        <translation>La ventana de servicio de 24&#xa0;h se cerró a las %@time</translation>
    </message>
    <message id="templateOnlyTitle">
        <source>Only template messages can be sent</source>
        <translation>Solo se pueden enviar mensajes de plantilla</translation>
    </message>
    <message id="templateOnlyDesc">
        <source>The 24h service window has closed. Send an approved template to restart the conversation.</source>
        <translation>La ventana de servicio de 24&#xa0;h se ha cerrado. Envía una plantilla aprobada para reanudar la conversación.</translation>
    </message>
    <message id="selectTemplate">
        <source>Select template</source>
        <translation>Seleccionar plantilla</translation>
    </message>
    <message id="templatePickerTitle">
        <source>Message templates</source>
        <translation>Plantillas de mensaje</translation>
    </message>
    <message id="templatePickerSubtitle">
        <source>Only approved templates can be sent</source>
        <translation>Solo se pueden enviar plantillas aprobadas</translation>
    </message>
    <message id="templateWebEntry">
        <source>Manage templates on the web</source>
        <translation>Gestionar plantillas en la web</translation>
    </message>
    <message id="goToWeb">
        <source>Go to web</source>
        <translation>Ir a la web</translation>
    </message>
    <message id="noTemplates">
        <source>No templates yet</source>
        <translation>Todavía no hay plantillas</translation>
    </message>
    <message id="noTemplatesHint">
        <source>Create templates and submit them for approval in the web console.</source>
        <translation>Crea plantillas y envíalas a revisión desde la consola web.</translation>
    </message>
    <message id="createTemplateOnWeb">
        <source>Create template on the web</source>
        <translation>Crear plantilla en la web</translation>
    </message>
    <message id="templateStatusApproved">
        <source>Approved</source>
        <translation>Aprobada</translation>
    </message>
    <message id="templateStatusPending">
        <source>Pending review</source>
        <translation>En revisión</translation>
    </message>
    <message id="templateVarsTitle">
        <source>Fill in variables</source>
        <translation>Completar variables</translation>
    </message>
    <message id="templateVarsSubtitle">
        <source>%@name · %@lang · APPROVED</source>
        <translation>%@name · %@lang · APROBADA</translation>
    </message>
    <message id="templateVarsNotice">
        <source>Variables are inserted into the template exactly as entered. Check them before sending.</source>
        <translation>Las variables se insertan en la plantilla tal cual. Revísalas antes de enviar.</translation>
    </message>
    <message id="templatePrevStep">
        <source>Back</source>
        <translation>Anterior</translation>
    </message>
    <message id="templateSend">
        <source>Send template</source>
        <translation>Enviar plantilla</translation>
    </message>
    <message id="templateSentToast">
        <source>Template sent</source>
        <translation>Plantilla enviada</translation>
    </message>
    <message id="templatePreviewLabel">
        <source>Preview</source>
        <translation>Vista previa</translation>
    </message>
    <message id="desktopWaWindowClosedTitle">
        <source>WhatsApp 24-hour service window has expired</source>
        <translation>La ventana de servicio de 24&#xa0;horas de WhatsApp ha caducado</translation>
    </message>
    <message id="desktopWaWindowClosedDesc">
        <source>Please send a template message from the web app.</source>
        <translation>Envía una plantilla de mensaje desde la aplicación web.</translation>
    </message>
    <message id="desktopWindowChecking">
        <source>Checking sending availability</source>
        <translation>Comprobando si se puede enviar</translation>
    </message>
    <message id="desktopWindowUnknown">
        <source>Sending availability is unknown</source>
        <translation>Se desconoce si se puede enviar</translation>
    </message>
    <message id="desktopWindowCheckFailed">
        <source>Could not check sending availability</source>
        <translation>No se ha podido comprobar si se puede enviar</translation>
    </message>
    <message id="desktopWindowMissingData">
        <source>Conversation or phone details are missing. Complete the contact details, then check again.</source>
        <translation>Faltan datos de la conversación o del teléfono. Completa los datos del contacto y vuelve a comprobarlo.</translation>
    </message>
    <message id="desktopWindowPausedDesc">
        <source>Free-form sending is not yet confirmed. Input is paused; your draft is kept.</source>
        <translation>Aún no se ha confirmado que se puedan enviar mensajes libres. La escritura está en pausa; el borrador se conserva.</translation>
    </message>
    <message id="desktopWindowRefresh">
        <source>Check sending availability again</source>
        <translation>Volver a comprobar si se puede enviar</translation>
    </message>
    <message id="desktopConversationClosedTitle">
        <source>Conversation closed</source>
        <translation>Conversación cerrada</translation>
    </message>
    <message id="desktopConversationClosedDesc">
        <source>The server confirmed this conversation is closed. Free-form input is paused; your draft is kept. Check sending availability again.</source>
        <translation>El servidor ha confirmado que esta conversación está cerrada. La escritura libre está en pausa; el borrador se conserva. Vuelve a comprobar si se puede enviar.</translation>
    </message>
    <message id="searchConversation">
        <source>Search conversations</source>
        <translation>Buscar conversaciones</translation>
    </message>
    <message id="no_search_result">
        <source>No matching conversations</source>
        <translation>No hay conversaciones que coincidan</translation>
    </message>
    <message id="selectAChat">
        <source>Select a chat</source>
        <translation>Selecciona una conversación</translation>
    </message>
    <message id="contactInfo">
        <source>Contact info</source>
        <translation>Información del contacto</translation>
    </message>
    <message id="archive">
        <source>Archive</source>
        <translation>Archivar</translation>
    </message>
    <message id="clearMessages">
        <source>Clear messages</source>
        <translation>Borrar mensajes</translation>
    </message>
    <message id="projectLabel">
        <source>Project</source>
        <translation>Proyecto</translation>
    </message>
    <message id="channelTypeLabel">
        <source>Channel</source>
        <translation>Canal</translation>
    </message>
    <message id="escToClose">
        <source>Press Esc to close</source>
        <translation>Pulsa Esc para cerrar</translation>
    </message>
    <message id="tabChats">
        <source>Chats</source>
        <translation>Conversaciones</translation>
    </message>
    <message id="chipAll">
        <source>All</source>
        <translation>Todas</translation>
    </message>
    <message id="chipPending">
        <source>Pending</source>
        <translation>Pendientes</translation>
    </message>
    <message id="chipConnected">
        <source>Connected</source>
        <translation>Atendidas</translation>
    </message>
    <message id="chipStarred">
        <source>Starred</source>
        <translation>Favoritos</translation>
    </message>
    <message id="noConversations">
        <source>No chats yet</source>
        <translation>Todavía no hay conversaciones</translation>
    </message>
    <message id="noConversationsHint">
        <source>New conversations will appear here.</source>
        <translation>Las nuevas conversaciones aparecerán aquí.</translation>
    </message>
    <message id="viewMyChats">
        <source>View my chats</source>
        <translation>Ver mis conversaciones</translation>
    </message>
    <message id="chipEmptyPending">
        <source>No pending conversations</source>
        <translation>No hay conversaciones pendientes</translation>
    </message>
    <message id="chipEmptyConnected">
        <source>No connected conversations</source>
        <translation>No hay conversaciones atendidas</translation>
    </message>
    <message id="chipEmptyStarred">
        <source>No starred conversations</source>
        <translation>No hay conversaciones en favoritos</translation>
    </message>
    <message id="searchMatchCount">
        <source>%@count results</source>
        <translation>%@count resultados</translation>
    </message>
    <message id="searchNoResultHint">
        <source>Try a different name, phone number or keyword.</source>
        <translation>Prueba con otro nombre, número de teléfono o palabra clave.</translation>
    </message>
    <message id="starredToast">
        <source>★ Starred %@name</source>
        <translation>★ Añadido a favoritos: %@name</translation>
    </message>
    <message id="unstarredToast">
        <source>Unstarred %@name</source>
        <translation>Quitado de favoritos: %@name</translation>
    </message>
    <message id="pendingStackTitle">
        <source>Waiting requests</source>
        <translation>Solicitudes en espera</translation>
    </message>
    <message id="myMessagePrefix">
        <source>Me: </source>
        <translation>Yo: </translation>
    </message>
    <message id="desktopEmptyListTitle">
        <source>Pick a project to start chatting</source>
        <translation>Elige un proyecto para empezar a conversar</translation>
    </message>
    <message id="desktopEmptyListDetail">
        <source>Once a project is selected, conversations appear in this column.</source>
        <translation>Cuando selecciones un proyecto, las conversaciones aparecerán en esta columna.</translation>
    </message>
    <message id="desktopEmptyChatTitle">
        <source>Select a conversation</source>
        <translation>Selecciona una conversación</translation>
    </message>
    <message id="desktopEmptyChatDetail">
        <source>Open a contact in the middle column, then reply here.</source>
        <translation>Abre un contacto en la columna central y responde aquí.</translation>
    </message>
    <message id="desktopNoLeadIdTag">
        <source>No leadId</source>
        <translation>Sin lead vinculado</translation>
    </message>
    <message id="desktopMyConversations">
        <source>My chats</source>
        <translation>Mis conversaciones</translation>
    </message>
    <message id="desktopWaitingConversations">
        <source>Waiting</source>
        <translation>En espera</translation>
    </message>
    <message id="desktopRequestReadOnly">
        <source>This conversation is read-only</source>
        <translation>Esta conversación es de solo lectura</translation>
    </message>
    <message id="desktopRequestReadOnlyDesc">
        <source>Assign this conversation to your account on the web, then retry to refresh.</source>
        <translation>Asigna primero esta conversación a tu cuenta en la web y pulsa Reintentar para actualizar.</translation>
    </message>
    <message id="desktopMessagesLoadFailed">
        <source>Could not load messages</source>
        <translation>No se han podido cargar los mensajes</translation>
    </message>
    <message id="desktopAssignedConversations">
        <source>Assigned</source>
        <translation>Asignadas</translation>
    </message>
    <message id="desktopFavoriteConversations">
        <source>Favorites</source>
        <translation>Favoritos</translation>
    </message>
    <message id="desktopRequestLoadFailed">
        <source>Could not load requests</source>
        <translation>No se han podido cargar las solicitudes</translation>
    </message>
    <message id="desktopFavoriteLoadFailed">
        <source>Could not load favorites</source>
        <translation>No se han podido cargar los favoritos</translation>
    </message>
    <message id="desktopListTooLarge">
        <source>This project has more conversations than the app can load at once. Ask your administrator to archive old conversations, then retry.</source>
        <translation>Este proyecto tiene más conversaciones de las que la aplicación puede cargar de una vez. Pide a tu administrador que archive las conversaciones antiguas y vuelve a intentarlo.</translation>
    </message>
    <message id="desktopArchived">
        <source>Archived</source>
        <translation>Archivadas</translation>
    </message>
    <message id="desktopArchivedEmptyTitle">
        <source>No archived conversations</source>
        <translation>No hay conversaciones archivadas</translation>
    </message>
    <message id="desktopArchivedEmptyDetail">
        <source>Archived conversations appear in this column. If the network just failed, tap “Archived” again to reload.</source>
        <translation>Las conversaciones archivadas aparecen en esta columna. Si acaba de fallar la red, pulsa de nuevo «Archivadas» para volver a cargarlas.</translation>
    </message>
    <message id="desktopProjectSwitchedToast">
        <source>Project switched; the previous conversation was closed</source>
        <translation>Proyecto cambiado; se ha cerrado la conversación anterior</translation>
    </message>
    <message id="desktopCurrentSessionKept">
        <source>Current conversation kept</source>
        <translation>Se ha conservado la conversación actual</translation>
    </message>
    <message id="desktopLocalSaveFailed">
        <source>Could not save data on this computer. Check the free disk space</source>
        <translation>No se pudieron guardar los datos en este equipo. Comprueba el espacio libre en el disco</translation>
    </message>
    <message id="whatsappSupport">
        <source>WhatsApp Support</source>
        <translation>Asistencia por WhatsApp</translation>
    </message>
    <message id="editContact">
        <source>Edit contact</source>
        <translation>Editar contacto</translation>
    </message>
    <message id="contactDetails">
        <source>Contact details</source>
        <translation>Datos del contacto</translation>
    </message>
    <message id="contactName">
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message id="contactCompany">
        <source>Company</source>
        <translation>Empresa</translation>
    </message>
    <message id="contactAddress">
        <source>Address</source>
        <translation>Dirección</translation>
    </message>
    <message id="contactSaved">
        <source>Contact saved</source>
        <translation>Contacto guardado</translation>
    </message>
    <message id="contactEditorClose">
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message id="contactEditUnavailable">
        <source>This contact cannot be edited yet</source>
        <translation>Este contacto aún no se puede editar</translation>
    </message>
    <message id="no_contacts">
        <source>No contacts</source>
        <translation>No hay contactos</translation>
    </message>
    <message id="contactPhone">
        <source>Phone</source>
        <translation>Teléfono</translation>
    </message>
    <message id="repeatBuyer">
        <source>Repeat buyer</source>
        <translation>Cliente recurrente</translation>
    </message>
    <message id="tags">
        <source>Tags</source>
        <translation>Etiquetas</translation>
    </message>
    <message id="tagHighIntent">
        <source>High intent</source>
        <translation>Alto interés</translation>
    </message>
    <message id="tagEnglishClient">
        <source>English-speaking client</source>
        <translation>Cliente angloparlante</translation>
    </message>
    <message id="publicProfile">
        <source>Public profile</source>
        <translation>Perfil público</translation>
    </message>
    <message id="contactEmail">
        <source>Email</source>
        <translation>Correo electrónico</translation>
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
        <translation>Apodo</translation>
    </message>
    <message id="contactNotBound">
        <source>Not linked</source>
        <translation>Sin vincular</translation>
    </message>
    <message id="sendMessage">
        <source>Send message</source>
        <translation>Enviar mensaje</translation>
    </message>
    <message id="activeAt">
        <source>Active %@time</source>
        <translation>Activo %@time</translation>
    </message>
    <message id="searchContacts">
        <source>Search contacts (name / phone / channel)</source>
        <translation>Buscar contactos (nombre / teléfono / canal)</translation>
    </message>
    <message id="followupTodos">
        <source>Follow-up todos</source>
        <translation>Tareas de seguimiento</translation>
    </message>
    <message id="followupLocalOnly">
        <source>Saved on this device only</source>
        <translation>Solo se guarda en este dispositivo</translation>
    </message>
    <message id="followupTodo1">
        <source>Send first follow-up message</source>
        <translation>Enviar el primer mensaje de seguimiento</translation>
    </message>
    <message id="followupTodo2">
        <source>Confirm needs &amp; budget</source>
        <translation>Confirmar necesidades y presupuesto</translation>
    </message>
    <message id="followupTodo3">
        <source>Send product materials</source>
        <translation>Enviar material del producto</translation>
    </message>
    <message id="followupTodo4">
        <source>Schedule next follow-up</source>
        <translation>Programar el próximo seguimiento</translation>
    </message>
    <message id="followupStageTitle">
        <source>Follow-up stage</source>
        <translation>Fase de seguimiento</translation>
    </message>
    <message id="followupStageInquiry">
        <source>Inquiry</source>
        <translation>Consulta</translation>
    </message>
    <message id="followupStageTrial">
        <source>Trial</source>
        <translation>Prueba</translation>
    </message>
    <message id="followupStageQuote">
        <source>Quote</source>
        <translation>Oferta</translation>
    </message>
    <message id="followupStageDeal">
        <source>Deal</source>
        <translation>Venta</translation>
    </message>
    <message id="goToChat">
        <source>Open chat</source>
        <translation>Abrir conversación</translation>
    </message>
    <message id="noContactsHint">
        <source>No contacts yet</source>
        <translation>Todavía no hay contactos</translation>
    </message>
    <message id="contactInfoSection">
        <source>Contact details</source>
        <translation>Datos de contacto</translation>
    </message>
    <message id="desktopReadonlyContactNote">
        <source>No leadId, read-only. Adding contacts is not supported.</source>
        <translation>Sin lead vinculado, solo lectura. No se pueden añadir contactos.</translation>
    </message>
    <message id="workTimeStatus">
        <source>Work status</source>
        <translation>Disponibilidad</translation>
    </message>
    <message id="newMessageNotify">
        <source>New message notifications</source>
        <translation>Notificaciones de mensajes nuevos</translation>
    </message>
    <message id="projectSpace">
        <source>Project space</source>
        <translation>Espacio de proyecto</translation>
    </message>
    <message id="translateTargetLang">
        <source>Translation target language</source>
        <translation>Idioma de destino de la traducción</translation>
    </message>
    <message id="autoTranslateDesc">
        <source>Automatically translate incoming customer messages</source>
        <translation>Traducir automáticamente los mensajes entrantes de los clientes</translation>
    </message>
    <message id="liveTranslate">
        <source>Live translation</source>
        <translation>Traducción instantánea</translation>
    </message>
    <message id="liveTranslateDesc">
        <source>Preview the translation of your reply while you type</source>
        <translation>Previsualiza la traducción de tu respuesta mientras escribes</translation>
    </message>
    <message id="goToWebManagement">
        <source>Web management</source>
        <translation>Gestión web</translation>
    </message>
    <message id="goToWebManagementValue">
        <source>Open the web console</source>
        <translation>Abrir la consola web</translation>
    </message>
    <message id="helpFeedback">
        <source>Help &amp; feedback</source>
        <translation>Ayuda y comentarios</translation>
    </message>
    <message id="versionInvitation">
        <source>Korva Mobile v%@version (build %@build) · Invitation only</source>
        <translation>Korva Mobile v%@version (build %@build) · Solo por invitación</translation>
    </message>
    <message id="translateTargetPickerTitle">
        <source>Translation target language</source>
        <translation>Idioma de destino de la traducción</translation>
    </message>
    <message id="translateTargetPickerSubtitle">
        <source>Messages will be translated into the selected language</source>
        <translation>Los mensajes se traducirán al idioma seleccionado</translation>
    </message>
    <message id="desktopAccountSection">
        <source>Account</source>
        <translation>Cuenta</translation>
    </message>
    <message id="desktopAccountActionsSection">
        <source>Account actions</source>
        <translation>Acciones de la cuenta</translation>
    </message>
    <message id="desktopVersionLabel">
        <source>Version</source>
        <translation>Versión</translation>
    </message>
    <message id="desktopProjectSection">
        <source>Project</source>
        <translation>Proyecto</translation>
    </message>
    <message id="desktopPopoverClose">
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message id="desktopChatPageBack">
        <source>Back</source>
        <translation>Volver</translation>
    </message>
    <message id="desktopCurrentProject">
        <source>Current project</source>
        <translation>Proyecto actual</translation>
    </message>
    <message id="desktopUiLanguageSection">
        <source>Interface language</source>
        <translation>Idioma de la interfaz</translation>
    </message>
    <message id="desktopTranslateSettings">
        <source>Translation settings</source>
        <translation>Ajustes de traducción</translation>
    </message>
    <message id="desktopTranslateSettingsHint">
        <source>Target language &amp; auto-translate</source>
        <translation>Idioma de destino y traducción automática</translation>
    </message>
    <message id="desktopAutoTranslate">
        <source>Auto-translate</source>
        <translation>Traducción automática</translation>
    </message>
    <message id="desktopTranslatePreviewNote">
        <source>The preview only shows what gets translated and into which language.</source>
        <translation>La vista previa solo muestra qué se traduce y a qué idioma.</translation>
    </message>
    <message id="desktopTranslatePreviewSource">
        <source>Source: Please write the header as the customer name.</source>
        <translation>Original: escribe el nombre del cliente en el encabezado.</translation>
    </message>
    <message id="desktopTranslatePreviewTargetPrefix">
        <source>Translation: Please write the header as </source>
        <translation>Traducción: escribe en el encabezado </translation>
    </message>
    <message id="desktopBackToSettings">
        <source>Back to settings</source>
        <translation>Volver a ajustes</translation>
    </message>
    <message id="desktopDistributionSection">
        <source>Distribution</source>
        <translation>Distribución</translation>
    </message>
    <message id="desktopDistributionSameUi">
        <source>The desktop app uses the same interface as the mobile app</source>
        <translation>La aplicación de escritorio usa la misma interfaz que la móvil</translation>
    </message>
    <message id="desktopDistributionUpdate">
        <source>Updates are installed by replacing the program files</source>
        <translation>Las actualizaciones se instalan sustituyendo los archivos del programa</translation>
    </message>
    <message id="desktopDistributionFiles">
        <source>The program and its data folder must stay together</source>
        <translation>El programa y su carpeta de datos deben estar juntos</translation>
    </message>
    <message id="desktopDistributionDelete">
        <source>To uninstall, delete the program folder</source>
        <translation>Para desinstalar, elimina la carpeta del programa</translation>
    </message>
    <message id="desktopDistributionLinks">
        <source>Links open in your default browser</source>
        <translation>Los enlaces se abren en el navegador predeterminado</translation>
    </message>
    <message id="desktopWebAdmin">
        <source>Web admin</source>
        <translation>Administración web</translation>
    </message>
    <message id="desktopHelpLink">
        <source>Help</source>
        <translation>Ayuda</translation>
    </message>
    <message id="desktopInfoLink">
        <source>Informational link</source>
        <translation>Enlace informativo</translation>
    </message>
    <message id="desktopInfoLinkDialog">
        <source>Informational link, not an in-app purchase. This version does not open external sites.</source>
        <translation>Enlace informativo, no es una compra dentro de la aplicación. Esta versión no abre sitios externos.</translation>
    </message>
    <message id="desktopPrivacyShort">
        <source>Privacy</source>
        <translation>Privacidad</translation>
    </message>
    <message id="desktopAboutShort">
        <source>About</source>
        <translation>Acerca de</translation>
    </message>
    <message id="desktopSettingsBack">
        <source>Back to chats</source>
        <translation>Volver a las conversaciones</translation>
    </message>
    <message id="browserOpenFailed">
        <source>Could not open a browser. Please check your network or browser settings.</source>
        <translation>No se ha podido abrir un navegador. Comprueba la red o los ajustes del navegador.</translation>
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
        <translation>Sugerencias de respuesta</translation>
    </message>
    <message id="copilotLangPrefix">
        <source>Per customer language (%@lang)</source>
        <translation>Según el idioma del cliente (%@lang)</translation>
    </message>
    <message id="copilotAdopt">
        <source>Use suggestion</source>
        <translation>Usar sugerencia</translation>
    </message>
    <message id="onboardingSkip">
        <source>Skip</source>
        <translation>Omitir</translation>
    </message>
    <message id="onboardingTitle1">
        <source>All your chats in one place</source>
        <translation>Todas tus conversaciones en un mismo lugar</translation>
    </message>
    <message id="onboardingDesc1">
        <source>Handle WhatsApp, LINE and website chats from a single inbox.</source>
        <translation>Gestiona las conversaciones de WhatsApp, LINE y del sitio web desde una única bandeja de entrada.</translation>
    </message>
    <message id="onboardingTitle2">
        <source>Talk in your customer&apos;s language</source>
        <translation>Habla el idioma de tus clientes</translation>
    </message>
    <message id="onboardingDesc2">
        <source>Messages are translated automatically, and you can preview your reply before sending.</source>
        <translation>Los mensajes se traducen automáticamente y puedes previsualizar tu respuesta antes de enviarla.</translation>
    </message>
    <message id="onboardingTitle3">
        <source>Let AI handle the rush</source>
        <translation>Deja que la IA atienda en las horas punta</translation>
    </message>
    <message id="onboardingDesc3">
        <source>Turn on AI hosting to answer customers instantly, and take over whenever you want.</source>
        <translation>Activa la gestión por IA para responder al instante a los clientes y toma el control cuando quieras.</translation>
    </message>
    <message id="onboardingStart">
        <source>Get started</source>
        <translation>Empezar</translation>
    </message>
    <message id="credential_store_waiting">
        <source>Waiting for the system keyring. If it asks for a password, answer it to continue.</source>
        <translation>Esperando al llavero del sistema. Si pide una contraseña, respóndala para continuar.</translation>
    </message>
    <message id="live_reconnecting">
        <source>Reconnecting…</source>
        <translation>Reconectando…</translation>
    </message>
</context>
</TS>
