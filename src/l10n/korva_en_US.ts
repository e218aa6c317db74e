<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name></name>
    <message id="appName">
        <source>Log in to Korva</source>
        <translation>Log in to Korva</translation>
    </message>
    <message id="login">
        <source>Login</source>
        <translation>Login</translation>
    </message>
    <message id="username">
        <source>Please input username</source>
        <translation>Please input username</translation>
    </message>
    <message id="password">
        <source>Please input password</source>
        <translation>Please input password</translation>
    </message>
    <message id="capsLockOn">
        <source>Caps Lock is on</source>
        <translation>Caps Lock is on</translation>
    </message>
    <message id="showPassword">
        <source>Show password</source>
        <translation>Show password</translation>
    </message>
    <message id="hidePassword">
        <source>Hide password</source>
        <translation>Hide password</translation>
    </message>
    <message id="loginFailed">
        <source>Login failed</source>
        <translation>Login failed</translation>
    </message>
    <message id="project_load_failed">
        <source>Could not load projects. Check your connection and try again</source>
        <translation>Could not load projects. Check your connection and try again</translation>
    </message>
    <message id="accountApplyInfo">
        <source>Account Application Info</source>
        <translation>Account Application Info</translation>
    </message>
    <message id="accountApplyDesc">
        <source>This app is for your company&apos;s internal staff only. Accounts are created by your company&apos;s administrators; please contact them to get one.</source>
        <translation>This app is for your company&apos;s internal staff only. Accounts are created by your company&apos;s administrators; please contact them to get one.</translation>
    </message>
    <message id="enterpriseAppDesc">
        <source>Only for enterprise internal employees, accounts are created by enterprise administrators</source>
        <translation>Only for enterprise internal employees, accounts are created by enterprise administrators</translation>
    </message>
    <message id="login_loading">
        <source>Logging in...</source>
        <translation>Logging in...</translation>
    </message>
    <message id="logging_in">
        <source>Logging in...</source>
        <translation>Logging in...</translation>
    </message>
    <message id="please_enter_credentials">
        <source>Please enter username and password</source>
        <translation>Please enter username and password</translation>
    </message>
    <message id="invalid_credentials">
        <source>Invalid username or password</source>
        <translation>Invalid username or password</translation>
    </message>
    <message id="authentication_failed">
        <source>Incorrect account or password</source>
        <translation>Incorrect account or password</translation>
    </message>
    <message id="invalid_email">
        <source>Please enter a valid email address</source>
        <translation>Please enter a valid email address</translation>
    </message>
    <message id="password_too_short">
        <source>Password must be at least 8 characters</source>
        <translation>Password must be at least 8 characters</translation>
    </message>
    <message id="im_token_unavailable">
        <source>IM service unavailable, some features may not work. Please try again later.</source>
        <translation>IM service unavailable, some features may not work. Please try again later.</translation>
    </message>
    <message id="user_disabled">
        <source>User account has been disabled</source>
        <translation>User account has been disabled</translation>
    </message>
    <message id="unknown_user">
        <source>Unknown User</source>
        <translation>Unknown User</translation>
    </message>
    <message id="email_not_set">
        <source>Email not set</source>
        <translation>Email not set</translation>
    </message>
    <message id="no_project_selected">
        <source>No project selected</source>
        <translation>No project selected</translation>
    </message>
    <message id="no_active_project">
        <source>No active projects</source>
        <translation>No active projects</translation>
    </message>
    <message id="no_project_data">
        <source>No project data available</source>
        <translation>No project data available</translation>
    </message>
    <message id="projectSwitch">
        <source>Project Switch</source>
        <translation>Project Switch</translation>
    </message>
    <message id="switch_project_hint">
        <source>Select the project you want to work in</source>
        <translation>Select the project you want to work in</translation>
    </message>
    <message id="confirm_switch_project">
        <source>Switch to project &quot;@projectName&quot;?</source>
        <translation>Switch to project &quot;@projectName&quot;?</translation>
    </message>
    <message id="confirm_logout">
        <source>Are you sure you want to log out?</source>
        <translation>Are you sure you want to log out?</translation>
    </message>
    <message id="logout">
        <source>Logout</source>
        <translation>Logout</translation>
    </message>
    <message id="relogin">
        <source>Log in again</source>
        <translation>Log in again</translation>
    </message>
    <message id="error301">
        <source>Your account has logged in on another device</source>
        <translation>Your account has logged in on another device</translation>
    </message>
    <message id="error301Desc">
        <source>Please log in again</source>
        <translation>Please log in again</translation>
    </message>
    <message id="unknownProject">
        <source>Unknown project</source>
        <translation>Unknown project</translation>
    </message>
    <message id="unknownRole">
        <source>Unknown role</source>
        <translation>Unknown role</translation>
    </message>
    <message id="appTagline">
        <source>Customer conversations, all in one place</source>
        <translation>Customer conversations, all in one place</translation>
    </message>
    <message id="inviteOnlyHint">
        <source>Korva is invitation only. Ask your administrator for an account.</source>
        <translation>Korva is invitation only. Ask your administrator for an account.</translation>
    </message>
    <message id="emailLabel">
        <source>Email</source>
        <translation>Email</translation>
    </message>
    <message id="passwordLabel">
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message id="termsPrefix">
        <source>By logging in, you agree to the </source>
        <translation>By logging in, you agree to the </translation>
    </message>
    <message id="termsOfService">
        <source>Terms of Service</source>
        <translation>Terms of Service</translation>
    </message>
    <message id="and">
        <source> and </source>
        <translation> and </translation>
    </message>
    <message id="privacyPolicyShort">
        <source>Privacy Policy</source>
        <translation>Privacy Policy</translation>
    </message>
    <message id="accountLine">
        <source>Account: %@account · %@count project spaces</source>
        <translation>Account: %@account · %@count project spaces</translation>
    </message>
    <message id="accountLineSingular">
        <source>Account: %@account · 1 project space</source>
        <translation>Account: %@account · 1 project space</translation>
    </message>
    <message id="networkError">
        <source>Network error, please try again later</source>
        <translation>Network error, please try again later</translation>
    </message>
    <message id="network_timeout">
        <source>Request timed out, please try again</source>
        <translation>Request timed out, please try again</translation>
    </message>
    <message id="network_no_connection">
        <source>No network connection, please check your settings</source>
        <translation>No network connection, please check your settings</translation>
    </message>
    <message id="network_server_error">
        <source>Server error, please try again later</source>
        <translation>Server error, please try again later</translation>
    </message>
    <message id="network_cancelled">
        <source>Request cancelled</source>
        <translation>Request cancelled</translation>
    </message>
    <message id="network_unknown">
        <source>Unknown network error</source>
        <translation>Unknown network error</translation>
    </message>
    <message id="error_device_conflict">
        <source>Your account has logged in on another device</source>
        <translation>Your account has logged in on another device</translation>
    </message>
    <message id="error_token_expired">
        <source>Session expired, please login again</source>
        <translation>Session expired, please login again</translation>
    </message>
    <message id="error_forbidden">
        <source>Access denied</source>
        <translation>Access denied</translation>
    </message>
    <message id="error_not_found">
        <source>Resource not found</source>
        <translation>Resource not found</translation>
    </message>
    <message id="error_server">
        <source>Server error, please try again later</source>
        <translation>Server error, please try again later</translation>
    </message>
    <message id="error_bad_request">
        <source>Invalid request parameters</source>
        <translation>Invalid request parameters</translation>
    </message>
    <message id="operation_failed">
        <source>Operation failed, please try again</source>
        <translation>Operation failed, please try again</translation>
    </message>
    <message id="contacts">
        <source>Contacts</source>
        <translation>Contacts</translation>
    </message>
    <message id="profile">
        <source>Profile</source>
        <translation>Profile</translation>
    </message>
    <message id="chat">
        <source>Chat</source>
        <translation>Chat</translation>
    </message>
    <message id="settings">
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message id="send">
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message id="inputMessage">
        <source>Enter a message</source>
        <translation>Enter a message</translation>
    </message>
    <message id="language">
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message id="privacyPolicy">
        <source>Privacy Policy</source>
        <translation>Privacy Policy</translation>
    </message>
    <message id="aboutUs">
        <source>About Us</source>
        <translation>About Us</translation>
    </message>
    <message id="selectLanguage">
        <source>Select Language</source>
        <translation>Select Language</translation>
    </message>
    <message id="chinese">
        <source>Chinese</source>
        <translation>Chinese</translation>
    </message>
    <message id="english">
        <source>English</source>
        <translation>English</translation>
    </message>
    <message id="privacyPolicyContent">
        <source>We only collect the information needed to provide the customer service chat features, such as your account details and the conversations you handle. Your data is stored securely and is never shared with third parties without your consent.</source>
        <translation>We only collect the information needed to provide the customer service chat features, such as your account details and the conversations you handle. Your data is stored securely and is never shared with third parties without your consent.</translation>
    </message>
    <message id="aboutUsContent">
        <source>Korva Service v%@version%
Enterprise-level customer service chat app</source>
        <translation>Korva Service v%@version%
Enterprise-level customer service chat app</translation>
    </message>
    <message id="loading">
        <source>Loading...</source>
        <translation>Loading...</translation>
    </message>
    <message id="sending">
        <source>Sending...</source>
        <translation>Sending...</translation>
    </message>
    <message id="uploading">
        <source>Uploading...</source>
        <translation>Uploading...</translation>
    </message>
    <message id="uploadFailed">
        <source>Upload failed</source>
        <translation>Upload failed</translation>
    </message>
    <message id="confirm">
        <source>Confirm</source>
        <translation>Confirm</translation>
    </message>
    <message id="cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="save">
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message id="retry">
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message id="unknown">
        <source>Unknown</source>
        <translation>Unknown</translation>
    </message>
    <message id="edit">
        <source>Edit</source>
        <translation>Edit</translation>
    </message>
    <message id="next">
        <source>Next</source>
        <translation>Next</translation>
    </message>
    <message id="today">
        <source>Today</source>
        <translation>Today</translation>
    </message>
    <message id="yesterday">
        <source>Yesterday</source>
        <translation>Yesterday</translation>
    </message>
    <message id="monday">
        <source>Monday</source>
        <translation>Monday</translation>
    </message>
    <message id="tuesday">
        <source>Tuesday</source>
        <translation>Tuesday</translation>
    </message>
    <message id="wednesday">
        <source>Wednesday</source>
        <translation>Wednesday</translation>
    </message>
    <message id="thursday">
        <source>Thursday</source>
        <translation>Thursday</translation>
    </message>
    <message id="friday">
        <source>Friday</source>
        <translation>Friday</translation>
    </message>
    <message id="saturday">
        <source>Saturday</source>
        <translation>Saturday</translation>
    </message>
    <message id="sunday">
        <source>Sunday</source>
        <translation>Sunday</translation>
    </message>
    <message id="monthShort1">
        <source>Jan</source>
        <translation>Jan</translation>
    </message>
    <message id="monthShort2">
        <source>Feb</source>
        <translation>Feb</translation>
    </message>
    <message id="monthShort3">
        <source>Mar</source>
        <translation>Mar</translation>
    </message>
    <message id="monthShort4">
        <source>Apr</source>
        <translation>Apr</translation>
    </message>
    <message id="monthShort5">
        <source>May</source>
        <translation>May</translation>
    </message>
    <message id="monthShort6">
        <source>Jun</source>
        <translation>Jun</translation>
    </message>
    <message id="monthShort7">
        <source>Jul</source>
        <translation>Jul</translation>
    </message>
    <message id="monthShort8">
        <source>Aug</source>
        <translation>Aug</translation>
    </message>
    <message id="monthShort9">
        <source>Sep</source>
        <translation>Sep</translation>
    </message>
    <message id="monthShort10">
        <source>Oct</source>
        <translation>Oct</translation>
    </message>
    <message id="monthShort11">
        <source>Nov</source>
        <translation>Nov</translation>
    </message>
    <message id="monthShort12">
        <source>Dec</source>
        <translation>Dec</translation>
    </message>
    <message id="no_messages">
        <source>No messages yet</source>
        <translation>No messages yet</translation>
    </message>
    <message id="loading_more">
        <source>Loading...</source>
        <translation>Loading...</translation>
    </message>
    <message id="no_more_messages">
        <source>No more messages</source>
        <translation>No more messages</translation>
    </message>
    <message id="image_load_failed">
        <source>Image load failed</source>
        <translation>Image load failed</translation>
    </message>
    <message id="audio_load_failed">
        <source>Audio load failed</source>
        <translation>Audio load failed</translation>
    </message>
    <message id="video_load_failed">
        <source>Video load failed</source>
        <translation>Video load failed</translation>
    </message>
    <message id="media_close">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="message_placeholder">
        <source>Type a message...</source>
        <translation>Type a message...</translation>
    </message>
    <message id="translate_mode_hint">
        <source>Translate mode: your message will be sent as-is; tap “Use” to send the translation</source>
        <translation>Translate mode: your message will be sent as-is; tap “Use” to send the translation</translation>
    </message>
    <message id="send_failed">
        <source>Send failed</source>
        <translation>Send failed</translation>
    </message>
    <message id="send_failed_detail">
        <source>Error details</source>
        <translation>Error details</translation>
    </message>
    <message id="msg_copy">
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message id="msg_quote">
        <source>Quote</source>
        <translation>Quote</translation>
    </message>
    <message id="msg_translate">
        <source>Translate</source>
        <translation>Translate</translation>
    </message>
    <message id="msg_copied">
        <source>Copied</source>
        <translation>Copied</translation>
    </message>
    <message id="translate">
        <source>Translation</source>
        <translation>Translation</translation>
    </message>
    <message id="translateTarget">
        <source>Translate to</source>
        <translation>Translate to</translation>
    </message>
    <message id="autoTranslate">
        <source>Auto-translate</source>
        <translation>Auto-translate</translation>
    </message>
    <message id="translate_from">
        <source>Translated</source>
        <translation>Translated</translation>
    </message>
    <message id="change_language">
        <source>Change Language</source>
        <translation>Change Language</translation>
    </message>
    <message id="media_image_label">
        <source>[Image]</source>
        <translation>[Image]</translation>
    </message>
    <message id="media_audio_label">
        <source>[Audio]</source>
        <translation>[Audio]</translation>
    </message>
    <message id="media_video_label">
        <source>[Video]</source>
        <translation>[Video]</translation>
    </message>
    <message id="quote_not_found">
        <source>Original message unavailable</source>
        <translation>Original message unavailable</translation>
    </message>
    <message id="media_select">
        <source>Send Media</source>
        <translation>Send Media</translation>
    </message>
    <message id="media_photo">
        <source>Photo</source>
        <translation>Photo</translation>
    </message>
    <message id="media_video">
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message id="media_send_photo">
        <source>Send this photo?</source>
        <translation>Send this photo?</translation>
    </message>
    <message id="media_send_video">
        <source>Send this video?</source>
        <translation>Send this video?</translation>
    </message>
    <message id="media_camera">
        <source>Camera</source>
        <translation>Camera</translation>
    </message>
    <message id="realtime_translate">
        <source>Real-time translation</source>
        <translation>Real-time translation</translation>
    </message>
    <message id="translating">
        <source>Translating...</source>
        <translation>Translating...</translation>
    </message>
    <message id="select_translate_target">
        <source>Select target language</source>
        <translation>Select target language</translation>
    </message>
    <message id="use_translation">
        <source>Use</source>
        <translation>Use</translation>
    </message>
    <message id="waiting_input">
        <source>Waiting for input...</source>
        <translation>Waiting for input...</translation>
    </message>
    <message id="translateBadge">
        <source>TR</source>
        <translation>TR</translation>
    </message>
    <message id="searchFeatureComingSoon">
        <source>Search is coming soon</source>
        <translation>Search is coming soon</translation>
    </message>
    <message id="currentOnline">
        <source>Online now</source>
        <translation>Online now</translation>
    </message>
    <message id="currentOnlineShort">
        <source>Online</source>
        <translation>Online</translation>
    </message>
    <message id="ai_hosted">
        <source>AI hosted</source>
        <translation>AI hosted</translation>
    </message>
    <message id="conversation_active">
        <source>In conversation</source>
        <translation>In conversation</translation>
    </message>
    <message id="aiHostBannerTitle">
        <source>AI is handling this chat</source>
        <translation>AI is handling this chat</translation>
    </message>
    <message id="aiHostBannerDesc">
        <source>AI replies instantly within the 24h window. Take over anytime.</source>
        <translation>AI replies instantly within the 24h window. Take over anytime.</translation>
    </message>
    <message id="conversationActiveBannerDesc">
        <source>The conversation is active. Enable AI hosting anytime.</source>
        <translation>The conversation is active. Enable AI hosting anytime.</translation>
    </message>
    <message id="aiHostWebOnlyDesc">
        <source>AI hosting can only be configured in the web console.</source>
        <translation>AI hosting can only be configured in the web console.</translation>
    </message>
    <message id="aiHostGoToSettings">
        <source>Go to settings</source>
        <translation>Go to settings</translation>
    </message>
    <message id="takeOver">
        <source>Take over</source>
        <translation>Take over</translation>
    </message>
    <message id="takenOverToast">
        <source>You are now handling this chat</source>
        <translation>You are now handling this chat</translation>
    </message>
    <message id="aiHostedStatusOn">
        <source>AI hosting on</source>
        <translation>AI hosting on</translation>
    </message>
    <message id="aiHostedStatusOff">
        <source>AI hosting off</source>
        <translation>AI hosting off</translation>
    </message>
    <message id="aiHostNotReady">
        <source>AI hosting is unavailable. Ask your admin to configure conversation rules and the knowledge base first.</source>
        <translation>AI hosting is unavailable. Ask your admin to configure conversation rules and the knowledge base first.</translation>
    </message>
    <message id="desktopAiHostSection">
        <source>AI hosting</source>
        <translation>AI hosting</translation>
    </message>
    <message id="desktopAiHostUnavailable">
        <source>Conversation details are incomplete. Reopen the conversation.</source>
        <translation>Conversation details are incomplete. Reopen the conversation.</translation>
    </message>
    <message id="aiHostStatusLoadFailed">
        <source>Could not load AI hosting status</source>
        <translation>Could not load AI hosting status</translation>
    </message>
    <message id="aiHostStatusRetryHint">
        <source>Retry to confirm this customer before switching</source>
        <translation>Retry to confirm this customer before switching</translation>
    </message>
    <message id="windowOpen">
        <source>24h window · %@hours h left</source>
        <translation>24h window · %@hours h left</translation>
    </message>
    <message id="windowExpiring">
        <source>24h window closing soon</source>
        <translation>24h window closing soon</translation>
    </message>
    <message id="windowClosed">
        <source>24h window closed</source>
        <translation>24h window closed</translation>
    </message>
    <message id="windowExpiredSeparator">
        <source>24h service window closed at %@time</source>
        <translation>24h service window closed at %@time</translation>
    </message>
    <message id="templateOnlyTitle">
        <source>Only template messages can be sent</source>
        <translation>Only template messages can be sent</translation>
    </message>
    <message id="templateOnlyDesc">
        <source>The 24h service window has closed. Send an approved template to restart the conversation.</source>
        <translation>The 24h service window has closed. Send an approved template to restart the conversation.</translation>
    </message>
    <message id="selectTemplate">
        <source>Select template</source>
        <translation>Select template</translation>
    </message>
    <message id="templatePickerTitle">
        <source>Message templates</source>
        <translation>Message templates</translation>
    </message>
    <message id="templatePickerSubtitle">
        <source>Only approved templates can be sent</source>
        <translation>Only approved templates can be sent</translation>
    </message>
    <message id="templateWebEntry">
        <source>Manage templates on the web</source>
        <translation>Manage templates on the web</translation>
    </message>
    <message id="goToWeb">
        <source>Go to web</source>
        <translation>Go to web</translation>
    </message>
    <message id="noTemplates">
        <source>No templates yet</source>
        <translation>No templates yet</translation>
    </message>
    <message id="noTemplatesHint">
        <source>Create templates and submit them for approval in the web console.</source>
        <translation>Create templates and submit them for approval in the web console.</translation>
    </message>
    <message id="createTemplateOnWeb">
        <source>Create template on the web</source>
        <translation>Create template on the web</translation>
    </message>
    <message id="templateStatusApproved">
        <source>Approved</source>
        <translation>Approved</translation>
    </message>
    <message id="templateStatusPending">
        <source>Pending review</source>
        <translation>Pending review</translation>
    </message>
    <message id="templateVarsTitle">
        <source>Fill in variables</source>
        <translation>Fill in variables</translation>
    </message>
    <message id="templateVarsSubtitle">
        <source>%@name · %@lang · APPROVED</source>
        <translation>%@name · %@lang · APPROVED</translation>
    </message>
    <message id="templateVarsNotice">
        <source>Variables are inserted into the template exactly as entered. Check them before sending.</source>
        <translation>Variables are inserted into the template exactly as entered. Check them before sending.</translation>
    </message>
    <message id="templatePrevStep">
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message id="templateSend">
        <source>Send template</source>
        <translation>Send template</translation>
    </message>
    <message id="templateSentToast">
        <source>Template sent</source>
        <translation>Template sent</translation>
    </message>
    <message id="templatePreviewLabel">
        <source>Preview</source>
        <translation>Preview</translation>
    </message>
    <message id="desktopWaWindowClosedTitle">
        <source>WhatsApp 24-hour service window has expired</source>
        <translation>WhatsApp 24-hour service window has expired</translation>
    </message>
    <message id="desktopWaWindowClosedDesc">
        <source>Please send a template message from the web app.</source>
        <translation>Please send a template message from the web app.</translation>
    </message>
    <message id="desktopWindowChecking">
        <source>Checking sending availability</source>
        <translation>Checking sending availability</translation>
    </message>
    <message id="desktopWindowUnknown">
        <source>Sending availability is unknown</source>
        <translation>Sending availability is unknown</translation>
    </message>
    <message id="desktopWindowCheckFailed">
        <source>Could not check sending availability</source>
        <translation>Could not check sending availability</translation>
    </message>
    <message id="desktopWindowMissingData">
        <source>Conversation or phone details are missing. Complete the contact details, then check again.</source>
        <translation>Conversation or phone details are missing. Complete the contact details, then check again.</translation>
    </message>
    <message id="desktopWindowPausedDesc">
        <source>Free-form sending is not yet confirmed. Input is paused; your draft is kept.</source>
        <translation>Free-form sending is not yet confirmed. Input is paused; your draft is kept.</translation>
    </message>
    <message id="desktopWindowRefresh">
        <source>Check sending availability again</source>
        <translation>Check sending availability again</translation>
    </message>
    <message id="desktopConversationClosedTitle">
        <source>Conversation closed</source>
        <translation>Conversation closed</translation>
    </message>
    <message id="desktopConversationClosedDesc">
        <source>The server confirmed this conversation is closed. Free-form input is paused; your draft is kept. Check sending availability again.</source>
        <translation>The server confirmed this conversation is closed. Free-form input is paused; your draft is kept. Check sending availability again.</translation>
    </message>
    <message id="searchConversation">
        <source>Search conversations</source>
        <translation>Search conversations</translation>
    </message>
    <message id="no_search_result">
        <source>No matching conversations</source>
        <translation>No matching conversations</translation>
    </message>
    <message id="selectAChat">
        <source>Select a chat</source>
        <translation>Select a chat</translation>
    </message>
    <message id="contactInfo">
        <source>Contact info</source>
        <translation>Contact info</translation>
    </message>
    <message id="archive">
        <source>Archive</source>
        <translation>Archive</translation>
    </message>
    <message id="clearMessages">
        <source>Clear messages</source>
        <translation>Clear messages</translation>
    </message>
    <message id="projectLabel">
        <source>Project</source>
        <translation>Project</translation>
    </message>
    <message id="channelTypeLabel">
        <source>Channel</source>
        <translation>Channel</translation>
    </message>
    <message id="escToClose">
        <source>Press Esc to close</source>
        <translation>Press Esc to close</translation>
    </message>
    <message id="tabChats">
        <source>Chats</source>
        <translation>Chats</translation>
    </message>
    <message id="chipAll">
        <source>All</source>
        <translation>All</translation>
    </message>
    <message id="chipPending">
        <source>Pending</source>
        <translation>Pending</translation>
    </message>
    <message id="chipConnected">
        <source>Connected</source>
        <translation>Connected</translation>
    </message>
    <message id="chipStarred">
        <source>Starred</source>
        <translation>Starred</translation>
    </message>
    <message id="noConversations">
        <source>No chats yet</source>
        <translation>No chats yet</translation>
    </message>
    <message id="noConversationsHint">
        <source>New conversations will appear here.</source>
        <translation>New conversations will appear here.</translation>
    </message>
    <message id="viewMyChats">
        <source>View my chats</source>
        <translation>View my chats</translation>
    </message>
    <message id="chipEmptyPending">
        <source>No pending conversations</source>
        <translation>No pending conversations</translation>
    </message>
    <message id="chipEmptyConnected">
        <source>No connected conversations</source>
        <translation>No connected conversations</translation>
    </message>
    <message id="chipEmptyStarred">
        <source>No starred conversations</source>
        <translation>No starred conversations</translation>
    </message>
    <message id="searchMatchCount">
        <source>%@count results</source>
        <translation>%@count results</translation>
    </message>
    <message id="searchNoResultHint">
        <source>Try a different name, phone number or keyword.</source>
        <translation>Try a different name, phone number or keyword.</translation>
    </message>
    <message id="starredToast">
        <source>★ Starred %@name</source>
        <translation>★ Starred %@name</translation>
    </message>
    <message id="unstarredToast">
        <source>Unstarred %@name</source>
        <translation>Unstarred %@name</translation>
    </message>
    <message id="pendingStackTitle">
        <source>Waiting requests</source>
        <translation>Waiting requests</translation>
    </message>
    <message id="myMessagePrefix">
        <source>Me: </source>
        <translation>Me: </translation>
    </message>
    <message id="desktopEmptyListTitle">
        <source>Pick a project to start chatting</source>
        <translation>Pick a project to start chatting</translation>
    </message>
    <message id="desktopEmptyListDetail">
        <source>Once a project is selected, conversations appear in this column.</source>
        <translation>Once a project is selected, conversations appear in this column.</translation>
    </message>
    <message id="desktopEmptyChatTitle">
        <source>Select a conversation</source>
        <translation>Select a conversation</translation>
    </message>
    <message id="desktopEmptyChatDetail">
        <source>Open a contact in the middle column, then reply here.</source>
        <translation>Open a contact in the middle column, then reply here.</translation>
    </message>
    <message id="desktopNoLeadIdTag">
        <source>No leadId</source>
        <translation>No leadId</translation>
    </message>
    <message id="desktopMyConversations">
        <source>My chats</source>
        <translation>My chats</translation>
    </message>
    <message id="desktopWaitingConversations">
        <source>Waiting</source>
        <translation>Waiting</translation>
    </message>
    <message id="desktopRequestReadOnly">
        <source>This conversation is read-only</source>
        <translation>This conversation is read-only</translation>
    </message>
    <message id="desktopRequestReadOnlyDesc">
        <source>Assign this conversation to your account on the web, then retry to refresh.</source>
        <translation>Assign this conversation to your account on the web, then retry to refresh.</translation>
    </message>
    <message id="desktopMessagesLoadFailed">
        <source>Could not load messages</source>
        <translation>Could not load messages</translation>
    </message>
    <message id="desktopAssignedConversations">
        <source>Assigned</source>
        <translation>Assigned</translation>
    </message>
    <message id="desktopFavoriteConversations">
        <source>Favorites</source>
        <translation>Favorites</translation>
    </message>
    <message id="desktopRequestLoadFailed">
        <source>Could not load requests</source>
        <translation>Could not load requests</translation>
    </message>
    <message id="desktopFavoriteLoadFailed">
        <source>Could not load favorites</source>
        <translation>Could not load favorites</translation>
    </message>
    <message id="desktopListTooLarge">
        <source>This project has more conversations than the app can load at once. Ask your administrator to archive old conversations, then retry.</source>
        <translation>This project has more conversations than the app can load at once. Ask your administrator to archive old conversations, then retry.</translation>
    </message>
    <message id="desktopArchived">
        <source>Archived</source>
        <translation>Archived</translation>
    </message>
    <message id="desktopArchivedEmptyTitle">
        <source>No archived conversations</source>
        <translation>No archived conversations</translation>
    </message>
    <message id="desktopArchivedEmptyDetail">
        <source>Archived conversations appear in this column. If the network just failed, tap “Archived” again to reload.</source>
        <translation>Archived conversations appear in this column. If the network just failed, tap “Archived” again to reload.</translation>
    </message>
    <message id="desktopProjectSwitchedToast">
        <source>Project switched; the previous conversation was closed</source>
        <translation>Project switched; the previous conversation was closed</translation>
    </message>
    <message id="desktopCurrentSessionKept">
        <source>Current conversation kept</source>
        <translation>Current conversation kept</translation>
    </message>
    <message id="desktopLocalSaveFailed">
        <source>Could not save data on this computer. Check the free disk space</source>
        <translation>Could not save data on this computer. Check the free disk space</translation>
    </message>
    <message id="whatsappSupport">
        <source>WhatsApp Support</source>
        <translation>WhatsApp Support</translation>
    </message>
    <message id="editContact">
        <source>Edit contact</source>
        <translation>Edit contact</translation>
    </message>
    <message id="contactDetails">
        <source>Contact details</source>
        <translation>Contact details</translation>
    </message>
    <message id="contactName">
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message id="contactCompany">
        <source>Company</source>
        <translation>Company</translation>
    </message>
    <message id="contactAddress">
        <source>Address</source>
        <translation>Address</translation>
    </message>
    <message id="contactSaved">
        <source>Contact saved</source>
        <translation>Contact saved</translation>
    </message>
    <message id="contactEditorClose">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="contactEditUnavailable">
        <source>This contact cannot be edited yet</source>
        <translation>This contact cannot be edited yet</translation>
    </message>
    <message id="no_contacts">
        <source>No contacts</source>
        <translation>No contacts</translation>
    </message>
    <message id="contactPhone">
        <source>Phone</source>
        <translation>Phone</translation>
    </message>
    <message id="repeatBuyer">
        <source>Repeat buyer</source>
        <translation>Repeat buyer</translation>
    </message>
    <message id="tags">
        <source>Tags</source>
        <translation>Tags</translation>
    </message>
    <message id="tagHighIntent">
        <source>High intent</source>
        <translation>High intent</translation>
    </message>
    <message id="tagEnglishClient">
        <source>English-speaking client</source>
        <translation>English-speaking client</translation>
    </message>
    <message id="publicProfile">
        <source>Public profile</source>
        <translation>Public profile</translation>
    </message>
    <message id="contactEmail">
        <source>Email</source>
        <translation>Email</translation>
    </message>
    <message id="contactChannel">
        <source>Channel</source>
        <translation>Channel</translation>
    </message>
    <message id="contactOwner">
        <source>Owner</source>
        <translation>Owner</translation>
    </message>
    <message id="contactAlias">
        <source>Alias</source>
        <translation>Alias</translation>
    </message>
    <message id="contactNotBound">
        <source>Not linked</source>
        <translation>Not linked</translation>
    </message>
    <message id="sendMessage">
        <source>Send message</source>
        <translation>Send message</translation>
    </message>
    <message id="activeAt">
        <source>Active %@time</source>
        <translation>Active %@time</translation>
    </message>
    <message id="searchContacts">
        <source>Search contacts (name / phone / channel)</source>
        <translation>Search contacts (name / phone / channel)</translation>
    </message>
    <message id="followupTodos">
        <source>Follow-up todos</source>
        <translation>Follow-up todos</translation>
    </message>
    <message id="followupLocalOnly">
        <source>Saved on this device only</source>
        <translation>Saved on this device only</translation>
    </message>
    <message id="followupTodo1">
        <source>Send first follow-up message</source>
        <translation>Send first follow-up message</translation>
    </message>
    <message id="followupTodo2">
        <source>Confirm needs &amp; budget</source>
        <translation>Confirm needs &amp; budget</translation>
    </message>
    <message id="followupTodo3">
        <source>Send product materials</source>
        <translation>Send product materials</translation>
    </message>
    <message id="followupTodo4">
        <source>Schedule next follow-up</source>
        <translation>Schedule next follow-up</translation>
    </message>
    <message id="followupStageTitle">
        <source>Follow-up stage</source>
        <translation>Follow-up stage</translation>
    </message>
    <message id="followupStageInquiry">
        <source>Inquiry</source>
        <translation>Inquiry</translation>
    </message>
    <message id="followupStageTrial">
        <source>Trial</source>
        <translation>Trial</translation>
    </message>
    <message id="followupStageQuote">
        <source>Quote</source>
        <translation>Quote</translation>
    </message>
    <message id="followupStageDeal">
        <source>Deal</source>
        <translation>Deal</translation>
    </message>
    <message id="goToChat">
        <source>Open chat</source>
        <translation>Open chat</translation>
    </message>
    <message id="noContactsHint">
        <source>No contacts yet</source>
        <translation>No contacts yet</translation>
    </message>
    <message id="contactInfoSection">
        <source>Contact details</source>
        <translation>Contact details</translation>
    </message>
    <message id="desktopReadonlyContactNote">
        <source>No leadId, read-only. Adding contacts is not supported.</source>
        <translation>No leadId, read-only. Adding contacts is not supported.</translation>
    </message>
    <message id="workTimeStatus">
        <source>Work status</source>
        <translation>Work status</translation>
    </message>
    <message id="newMessageNotify">
        <source>New message notifications</source>
        <translation>New message notifications</translation>
    </message>
    <message id="projectSpace">
        <source>Project space</source>
        <translation>Project space</translation>
    </message>
    <message id="translateTargetLang">
        <source>Translation target language</source>
        <translation>Translation target language</translation>
    </message>
    <message id="autoTranslateDesc">
        <source>Automatically translate incoming customer messages</source>
        <translation>Automatically translate incoming customer messages</translation>
    </message>
    <message id="liveTranslate">
        <source>Live translation</source>
        <translation>Live translation</translation>
    </message>
    <message id="liveTranslateDesc">
        <source>Preview the translation of your reply while you type</source>
        <translation>Preview the translation of your reply while you type</translation>
    </message>
    <message id="goToWebManagement">
        <source>Web management</source>
        <translation>Web management</translation>
    </message>
    <message id="goToWebManagementValue">
        <source>Open the web console</source>
        <translation>Open the web console</translation>
    </message>
    <message id="helpFeedback">
        <source>Help &amp; feedback</source>
        <translation>Help &amp; feedback</translation>
    </message>
    <message id="versionInvitation">
        <source>Korva Mobile v%@version (build %@build) · Invitation only</source>
        <translation>Korva Mobile v%@version (build %@build) · Invitation only</translation>
    </message>
    <message id="translateTargetPickerTitle">
        <source>Translation target language</source>
        <translation>Translation target language</translation>
    </message>
    <message id="translateTargetPickerSubtitle">
        <source>Messages will be translated into the selected language</source>
        <translation>Messages will be translated into the selected language</translation>
    </message>
    <message id="desktopAccountSection">
        <source>Account</source>
        <translation>Account</translation>
    </message>
    <message id="desktopAccountActionsSection">
        <source>Account actions</source>
        <translation>Account actions</translation>
    </message>
    <message id="desktopVersionLabel">
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message id="desktopProjectSection">
        <source>Project</source>
        <translation>Project</translation>
    </message>
    <message id="desktopPopoverClose">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="desktopChatPageBack">
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message id="desktopCurrentProject">
        <source>Current project</source>
        <translation>Current project</translation>
    </message>
    <message id="desktopUiLanguageSection">
        <source>Interface language</source>
        <translation>Interface language</translation>
    </message>
    <message id="desktopTranslateSettings">
        <source>Translation settings</source>
        <translation>Translation settings</translation>
    </message>
    <message id="desktopTranslateSettingsHint">
        <source>Target language &amp; auto-translate</source>
        <translation>Target language &amp; auto-translate</translation>
    </message>
    <message id="desktopAutoTranslate">
        <source>Auto-translate</source>
        <translation>Auto-translate</translation>
    </message>
    <message id="desktopTranslatePreviewNote">
        <source>The preview only shows what gets translated and into which language.</source>
        <translation>The preview only shows what gets translated and into which language.</translation>
    </message>
    <message id="desktopTranslatePreviewSource">
        <source>Source: Please write the header as the customer name.</source>
        <translation>Source: Please write the header as the customer name.</translation>
    </message>
    <message id="desktopTranslatePreviewTargetPrefix">
        <source>Translation: Please write the header as </source>
        <translation>Translation: Please write the header as </translation>
    </message>
    <message id="desktopBackToSettings">
        <source>Back to settings</source>
        <translation>Back to settings</translation>
    </message>
    <message id="desktopDistributionSection">
        <source>Distribution</source>
        <translation>Distribution</translation>
    </message>
    <message id="desktopDistributionSameUi">
        <source>The desktop app uses the same interface as the mobile app</source>
        <translation>The desktop app uses the same interface as the mobile app</translation>
    </message>
    <message id="desktopDistributionUpdate">
        <source>Updates are installed by replacing the program files</source>
        <translation>Updates are installed by replacing the program files</translation>
    </message>
    <message id="desktopDistributionFiles">
        <source>The program and its data folder must stay together</source>
        <translation>The program and its data folder must stay together</translation>
    </message>
    <message id="desktopDistributionDelete">
        <source>To uninstall, delete the program folder</source>
        <translation>To uninstall, delete the program folder</translation>
    </message>
    <message id="desktopDistributionLinks">
        <source>Links open in your default browser</source>
        <translation>Links open in your default browser</translation>
    </message>
    <message id="desktopWebAdmin">
        <source>Web admin</source>
        <translation>Web admin</translation>
    </message>
    <message id="desktopHelpLink">
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message id="desktopInfoLink">
        <source>Informational link</source>
        <translation>Informational link</translation>
    </message>
    <message id="desktopInfoLinkDialog">
        <source>Informational link, not an in-app purchase. This version does not open external sites.</source>
        <translation>Informational link, not an in-app purchase. This version does not open external sites.</translation>
    </message>
    <message id="desktopPrivacyShort">
        <source>Privacy</source>
        <translation>Privacy</translation>
    </message>
    <message id="desktopAboutShort">
        <source>About</source>
        <translation>About</translation>
    </message>
    <message id="desktopSettingsBack">
        <source>Back to chats</source>
        <translation>Back to chats</translation>
    </message>
    <message id="browserOpenFailed">
        <source>Could not open a browser. Please check your network or browser settings.</source>
        <translation>Could not open a browser. Please check your network or browser settings.</translation>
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
        <translation>Reply suggestions</translation>
    </message>
    <message id="copilotLangPrefix">
        <source>Per customer language (%@lang)</source>
        <translation>Per customer language (%@lang)</translation>
    </message>
    <message id="copilotAdopt">
        <source>Use suggestion</source>
        <translation>Use suggestion</translation>
    </message>
    <message id="onboardingSkip">
        <source>Skip</source>
        <translation>Skip</translation>
    </message>
    <message id="onboardingTitle1">
        <source>All your chats in one place</source>
        <translation>All your chats in one place</translation>
    </message>
    <message id="onboardingDesc1">
        <source>Handle WhatsApp, LINE and website chats from a single inbox.</source>
        <translation>Handle WhatsApp, LINE and website chats from a single inbox.</translation>
    </message>
    <message id="onboardingTitle2">
        <source>Talk in your customer&apos;s language</source>
        <translation>Talk in your customer&apos;s language</translation>
    </message>
    <message id="onboardingDesc2">
        <source>Messages are translated automatically, and you can preview your reply before sending.</source>
        <translation>Messages are translated automatically, and you can preview your reply before sending.</translation>
    </message>
    <message id="onboardingTitle3">
        <source>Let AI handle the rush</source>
        <translation>Let AI handle the rush</translation>
    </message>
    <message id="onboardingDesc3">
        <source>Turn on AI hosting to answer customers instantly, and take over whenever you want.</source>
        <translation>Turn on AI hosting to answer customers instantly, and take over whenever you want.</translation>
    </message>
    <message id="onboardingStart">
        <source>Get started</source>
        <translation>Get started</translation>
    </message>
    <message id="credential_store_waiting">
        <source>Waiting for the system keyring. If it asks for a password, answer it to continue.</source>
        <translation>Waiting for the system keyring. If it asks for a password, answer it to continue.</translation>
    </message>
    <message id="live_reconnecting">
        <source>Reconnecting…</source>
        <translation>Reconnecting…</translation>
    </message>
</context>
</TS>
