// Declares every message id of the translation table to lupdate, each with its source text,
// so that updating the .ts files from the sources keeps the table whole. Nothing reads it.
// Each source text must stay on its own "//%" line.
// clang-format off
#include <QtGlobal>

namespace korva {

[[maybe_unused]] static const char* const kTranslationIds[] = {
    // Sign-in, account and projects
    //% "Log in to Korva"
    QT_TRID_NOOP("appName"),
    //% "Login"
    QT_TRID_NOOP("login"),
    //% "Please input username"
    QT_TRID_NOOP("username"),
    //% "Please input password"
    QT_TRID_NOOP("password"),
    //% "Caps Lock is on"
    QT_TRID_NOOP("capsLockOn"),
    //% "Show password"
    QT_TRID_NOOP("showPassword"),
    //% "Hide password"
    QT_TRID_NOOP("hidePassword"),
    //% "Login failed"
    QT_TRID_NOOP("loginFailed"),
    //% "Could not load projects. Check your connection and try again"
    QT_TRID_NOOP("project_load_failed"),
    //% "Account Application Info"
    QT_TRID_NOOP("accountApplyInfo"),
    //% "This app is for your company's internal staff only. Accounts are created by your company's administrators; please contact them to get one."
    QT_TRID_NOOP("accountApplyDesc"),
    //% "Only for enterprise internal employees, accounts are created by enterprise administrators"
    QT_TRID_NOOP("enterpriseAppDesc"),
    //% "Logging in..."
    QT_TRID_NOOP("login_loading"),
    //% "Logging in..."
    QT_TRID_NOOP("logging_in"),
    //% "Please enter username and password"
    QT_TRID_NOOP("please_enter_credentials"),
    //% "Invalid username or password"
    QT_TRID_NOOP("invalid_credentials"),
    //% "Incorrect account or password"
    QT_TRID_NOOP("authentication_failed"),
    //% "Please enter a valid email address"
    QT_TRID_NOOP("invalid_email"),
    //% "Password must be at least 8 characters"
    QT_TRID_NOOP("password_too_short"),
    //% "IM service unavailable, some features may not work. Please try again later."
    QT_TRID_NOOP("im_token_unavailable"),
    //% "User account has been disabled"
    QT_TRID_NOOP("user_disabled"),
    //% "Unknown User"
    QT_TRID_NOOP("unknown_user"),
    //% "Email not set"
    QT_TRID_NOOP("email_not_set"),
    //% "No project selected"
    QT_TRID_NOOP("no_project_selected"),
    //% "No active projects"
    QT_TRID_NOOP("no_active_project"),
    //% "No project data available"
    QT_TRID_NOOP("no_project_data"),
    //% "Project Switch"
    QT_TRID_NOOP("projectSwitch"),
    //% "Select the project you want to work in"
    QT_TRID_NOOP("switch_project_hint"),
    //% "Switch to project \"@projectName\"?"
    QT_TRID_NOOP("confirm_switch_project"),
    //% "Are you sure you want to log out?"
    QT_TRID_NOOP("confirm_logout"),
    //% "Logout"
    QT_TRID_NOOP("logout"),
    //% "Log in again"
    QT_TRID_NOOP("relogin"),
    //% "Your account has logged in on another device"
    QT_TRID_NOOP("error301"),
    //% "Please log in again"
    QT_TRID_NOOP("error301Desc"),
    //% "Unknown project"
    QT_TRID_NOOP("unknownProject"),
    //% "Unknown role"
    QT_TRID_NOOP("unknownRole"),
    //% "Customer conversations, all in one place"
    QT_TRID_NOOP("appTagline"),
    //% "Korva is invitation only. Ask your administrator for an account."
    QT_TRID_NOOP("inviteOnlyHint"),
    //% "Email"
    QT_TRID_NOOP("emailLabel"),
    //% "Password"
    QT_TRID_NOOP("passwordLabel"),
    //% "By logging in, you agree to the "
    QT_TRID_NOOP("termsPrefix"),
    //% "Terms of Service"
    QT_TRID_NOOP("termsOfService"),
    //% " and "
    QT_TRID_NOOP("and"),
    //% "Privacy Policy"
    QT_TRID_NOOP("privacyPolicyShort"),
    //% "Account: %@account · %@count project spaces"
    QT_TRID_NOOP("accountLine"),
    //% "Account: %@account · 1 project space"
    QT_TRID_NOOP("accountLineSingular"),
    // Network and server errors
    //% "Network error, please try again later"
    QT_TRID_NOOP("networkError"),
    //% "Request timed out, please try again"
    QT_TRID_NOOP("network_timeout"),
    //% "No network connection, please check your settings"
    QT_TRID_NOOP("network_no_connection"),
    //% "Server error, please try again later"
    QT_TRID_NOOP("network_server_error"),
    //% "Request cancelled"
    QT_TRID_NOOP("network_cancelled"),
    //% "Unknown network error"
    QT_TRID_NOOP("network_unknown"),
    //% "Your account has logged in on another device"
    QT_TRID_NOOP("error_device_conflict"),
    //% "Session expired, please login again"
    QT_TRID_NOOP("error_token_expired"),
    //% "Access denied"
    QT_TRID_NOOP("error_forbidden"),
    //% "Resource not found"
    QT_TRID_NOOP("error_not_found"),
    //% "Server error, please try again later"
    QT_TRID_NOOP("error_server"),
    //% "Invalid request parameters"
    QT_TRID_NOOP("error_bad_request"),
    //% "Operation failed, please try again"
    QT_TRID_NOOP("operation_failed"),
    // General words, states and dates
    //% "Contacts"
    QT_TRID_NOOP("contacts"),
    //% "Profile"
    QT_TRID_NOOP("profile"),
    //% "Chat"
    QT_TRID_NOOP("chat"),
    //% "Settings"
    QT_TRID_NOOP("settings"),
    //% "Send"
    QT_TRID_NOOP("send"),
    //% "Enter a message"
    QT_TRID_NOOP("inputMessage"),
    //% "Language"
    QT_TRID_NOOP("language"),
    //% "Privacy Policy"
    QT_TRID_NOOP("privacyPolicy"),
    //% "About Us"
    QT_TRID_NOOP("aboutUs"),
    //% "Select Language"
    QT_TRID_NOOP("selectLanguage"),
    //% "Chinese"
    QT_TRID_NOOP("chinese"),
    //% "English"
    QT_TRID_NOOP("english"),
    //% "We only collect the information needed to provide the customer service chat features, such as your account details and the conversations you handle. Your data is stored securely and is never shared with third parties without your consent."
    QT_TRID_NOOP("privacyPolicyContent"),
    //% "Korva Service v%@version%\nEnterprise-level customer service chat app"
    QT_TRID_NOOP("aboutUsContent"),
    //% "Loading..."
    QT_TRID_NOOP("loading"),
    //% "Sending..."
    QT_TRID_NOOP("sending"),
    //% "Uploading..."
    QT_TRID_NOOP("uploading"),
    //% "Upload failed"
    QT_TRID_NOOP("uploadFailed"),
    //% "Confirm"
    QT_TRID_NOOP("confirm"),
    //% "Cancel"
    QT_TRID_NOOP("cancel"),
    //% "Save"
    QT_TRID_NOOP("save"),
    //% "Retry"
    QT_TRID_NOOP("retry"),
    //% "Unknown"
    QT_TRID_NOOP("unknown"),
    //% "Edit"
    QT_TRID_NOOP("edit"),
    //% "Next"
    QT_TRID_NOOP("next"),
    //% "Today"
    QT_TRID_NOOP("today"),
    //% "Yesterday"
    QT_TRID_NOOP("yesterday"),
    //% "Monday"
    QT_TRID_NOOP("monday"),
    //% "Tuesday"
    QT_TRID_NOOP("tuesday"),
    //% "Wednesday"
    QT_TRID_NOOP("wednesday"),
    //% "Thursday"
    QT_TRID_NOOP("thursday"),
    //% "Friday"
    QT_TRID_NOOP("friday"),
    //% "Saturday"
    QT_TRID_NOOP("saturday"),
    //% "Sunday"
    QT_TRID_NOOP("sunday"),
    //% "Jan"
    QT_TRID_NOOP("monthShort1"),
    //% "Feb"
    QT_TRID_NOOP("monthShort2"),
    //% "Mar"
    QT_TRID_NOOP("monthShort3"),
    //% "Apr"
    QT_TRID_NOOP("monthShort4"),
    //% "May"
    QT_TRID_NOOP("monthShort5"),
    //% "Jun"
    QT_TRID_NOOP("monthShort6"),
    //% "Jul"
    QT_TRID_NOOP("monthShort7"),
    //% "Aug"
    QT_TRID_NOOP("monthShort8"),
    //% "Sep"
    QT_TRID_NOOP("monthShort9"),
    //% "Oct"
    QT_TRID_NOOP("monthShort10"),
    //% "Nov"
    QT_TRID_NOOP("monthShort11"),
    //% "Dec"
    QT_TRID_NOOP("monthShort12"),
    // Chat view, messages and translation
    //% "No messages yet"
    QT_TRID_NOOP("no_messages"),
    //% "Loading..."
    QT_TRID_NOOP("loading_more"),
    //% "No more messages"
    QT_TRID_NOOP("no_more_messages"),
    //% "Image load failed"
    QT_TRID_NOOP("image_load_failed"),
    //% "Audio load failed"
    QT_TRID_NOOP("audio_load_failed"),
    //% "Video load failed"
    QT_TRID_NOOP("video_load_failed"),
    //% "Close"
    QT_TRID_NOOP("media_close"),
    //% "Type a message..."
    QT_TRID_NOOP("message_placeholder"),
    //% "Translate mode: your message will be sent as-is; tap “Use” to send the translation"
    QT_TRID_NOOP("translate_mode_hint"),
    //% "Send failed"
    QT_TRID_NOOP("send_failed"),
    //% "Error details"
    QT_TRID_NOOP("send_failed_detail"),
    //% "Copy"
    QT_TRID_NOOP("msg_copy"),
    //% "Quote"
    QT_TRID_NOOP("msg_quote"),
    //% "Translate"
    QT_TRID_NOOP("msg_translate"),
    //% "Copied"
    QT_TRID_NOOP("msg_copied"),
    //% "Translation"
    QT_TRID_NOOP("translate"),
    //% "Translate to"
    QT_TRID_NOOP("translateTarget"),
    //% "Auto-translate"
    QT_TRID_NOOP("autoTranslate"),
    //% "Translated"
    QT_TRID_NOOP("translate_from"),
    //% "Change Language"
    QT_TRID_NOOP("change_language"),
    //% "[Image]"
    QT_TRID_NOOP("media_image_label"),
    //% "[Audio]"
    QT_TRID_NOOP("media_audio_label"),
    //% "[Video]"
    QT_TRID_NOOP("media_video_label"),
    //% "Original message unavailable"
    QT_TRID_NOOP("quote_not_found"),
    //% "Send Media"
    QT_TRID_NOOP("media_select"),
    //% "Photo"
    QT_TRID_NOOP("media_photo"),
    //% "Video"
    QT_TRID_NOOP("media_video"),
    //% "Send this photo?"
    QT_TRID_NOOP("media_send_photo"),
    //% "Send this video?"
    QT_TRID_NOOP("media_send_video"),
    //% "Camera"
    QT_TRID_NOOP("media_camera"),
    //% "Real-time translation"
    QT_TRID_NOOP("realtime_translate"),
    //% "Translating..."
    QT_TRID_NOOP("translating"),
    //% "Select target language"
    QT_TRID_NOOP("select_translate_target"),
    //% "Use"
    QT_TRID_NOOP("use_translation"),
    //% "Waiting for input..."
    QT_TRID_NOOP("waiting_input"),
    //% "TR"
    QT_TRID_NOOP("translateBadge"),
    //% "Search is coming soon"
    QT_TRID_NOOP("searchFeatureComingSoon"),
    //% "Online now"
    QT_TRID_NOOP("currentOnline"),
    //% "Online"
    QT_TRID_NOOP("currentOnlineShort"),
    // AI hosting
    //% "AI hosted"
    QT_TRID_NOOP("ai_hosted"),
    //% "In conversation"
    QT_TRID_NOOP("conversation_active"),
    //% "AI is handling this chat"
    QT_TRID_NOOP("aiHostBannerTitle"),
    //% "AI replies instantly within the 24h window. Take over anytime."
    QT_TRID_NOOP("aiHostBannerDesc"),
    //% "The conversation is active. Enable AI hosting anytime."
    QT_TRID_NOOP("conversationActiveBannerDesc"),
    //% "AI hosting can only be configured in the web console."
    QT_TRID_NOOP("aiHostWebOnlyDesc"),
    //% "Go to settings"
    QT_TRID_NOOP("aiHostGoToSettings"),
    //% "Take over"
    QT_TRID_NOOP("takeOver"),
    //% "You are now handling this chat"
    QT_TRID_NOOP("takenOverToast"),
    //% "AI hosting on"
    QT_TRID_NOOP("aiHostedStatusOn"),
    //% "AI hosting off"
    QT_TRID_NOOP("aiHostedStatusOff"),
    //% "AI hosting is unavailable. Ask your admin to configure conversation rules and the knowledge base first."
    QT_TRID_NOOP("aiHostNotReady"),
    //% "AI hosting"
    QT_TRID_NOOP("desktopAiHostSection"),
    //% "Conversation details are incomplete. Reopen the conversation."
    QT_TRID_NOOP("desktopAiHostUnavailable"),
    //% "Could not load AI hosting status"
    QT_TRID_NOOP("aiHostStatusLoadFailed"),
    //% "Retry to confirm this customer before switching"
    QT_TRID_NOOP("aiHostStatusRetryHint"),
    // Reply window and templates
    //% "24h window · %@hours h left"
    QT_TRID_NOOP("windowOpen"),
    //% "24h window closing soon"
    QT_TRID_NOOP("windowExpiring"),
    //% "24h window closed"
    QT_TRID_NOOP("windowClosed"),
    //% "24h service window closed at %@time"
    QT_TRID_NOOP("windowExpiredSeparator"),
    //% "Only template messages can be sent"
    QT_TRID_NOOP("templateOnlyTitle"),
    //% "The 24h service window has closed. Send an approved template to restart the conversation."
    QT_TRID_NOOP("templateOnlyDesc"),
    //% "Select template"
    QT_TRID_NOOP("selectTemplate"),
    //% "Message templates"
    QT_TRID_NOOP("templatePickerTitle"),
    //% "Only approved templates can be sent"
    QT_TRID_NOOP("templatePickerSubtitle"),
    //% "Manage templates on the web"
    QT_TRID_NOOP("templateWebEntry"),
    //% "Go to web"
    QT_TRID_NOOP("goToWeb"),
    //% "No templates yet"
    QT_TRID_NOOP("noTemplates"),
    //% "Create templates and submit them for approval in the web console."
    QT_TRID_NOOP("noTemplatesHint"),
    //% "Create template on the web"
    QT_TRID_NOOP("createTemplateOnWeb"),
    //% "Approved"
    QT_TRID_NOOP("templateStatusApproved"),
    //% "Pending review"
    QT_TRID_NOOP("templateStatusPending"),
    //% "Fill in variables"
    QT_TRID_NOOP("templateVarsTitle"),
    //% "%@name · %@lang · APPROVED"
    QT_TRID_NOOP("templateVarsSubtitle"),
    //% "Variables are inserted into the template exactly as entered. Check them before sending."
    QT_TRID_NOOP("templateVarsNotice"),
    //% "Back"
    QT_TRID_NOOP("templatePrevStep"),
    //% "Send template"
    QT_TRID_NOOP("templateSend"),
    //% "Template sent"
    QT_TRID_NOOP("templateSentToast"),
    //% "Preview"
    QT_TRID_NOOP("templatePreviewLabel"),
    //% "WhatsApp 24-hour service window has expired"
    QT_TRID_NOOP("desktopWaWindowClosedTitle"),
    //% "Please send a template message from the web app."
    QT_TRID_NOOP("desktopWaWindowClosedDesc"),
    //% "Checking sending availability"
    QT_TRID_NOOP("desktopWindowChecking"),
    //% "Sending availability is unknown"
    QT_TRID_NOOP("desktopWindowUnknown"),
    //% "Could not check sending availability"
    QT_TRID_NOOP("desktopWindowCheckFailed"),
    //% "Conversation or phone details are missing. Complete the contact details, then check again."
    QT_TRID_NOOP("desktopWindowMissingData"),
    //% "Free-form sending is not yet confirmed. Input is paused; your draft is kept."
    QT_TRID_NOOP("desktopWindowPausedDesc"),
    //% "Check sending availability again"
    QT_TRID_NOOP("desktopWindowRefresh"),
    //% "Conversation closed"
    QT_TRID_NOOP("desktopConversationClosedTitle"),
    //% "The server confirmed this conversation is closed. Free-form input is paused; your draft is kept. Check sending availability again."
    QT_TRID_NOOP("desktopConversationClosedDesc"),
    // Conversation list and main window
    //% "Search conversations"
    QT_TRID_NOOP("searchConversation"),
    //% "No matching conversations"
    QT_TRID_NOOP("no_search_result"),
    //% "Select a chat"
    QT_TRID_NOOP("selectAChat"),
    //% "Contact info"
    QT_TRID_NOOP("contactInfo"),
    //% "Archive"
    QT_TRID_NOOP("archive"),
    //% "Clear messages"
    QT_TRID_NOOP("clearMessages"),
    //% "Project"
    QT_TRID_NOOP("projectLabel"),
    //% "Channel"
    QT_TRID_NOOP("channelTypeLabel"),
    //% "Press Esc to close"
    QT_TRID_NOOP("escToClose"),
    //% "Chats"
    QT_TRID_NOOP("tabChats"),
    //% "All"
    QT_TRID_NOOP("chipAll"),
    //% "Pending"
    QT_TRID_NOOP("chipPending"),
    //% "Connected"
    QT_TRID_NOOP("chipConnected"),
    //% "Starred"
    QT_TRID_NOOP("chipStarred"),
    //% "No chats yet"
    QT_TRID_NOOP("noConversations"),
    //% "New conversations will appear here."
    QT_TRID_NOOP("noConversationsHint"),
    //% "View my chats"
    QT_TRID_NOOP("viewMyChats"),
    //% "No pending conversations"
    QT_TRID_NOOP("chipEmptyPending"),
    //% "No connected conversations"
    QT_TRID_NOOP("chipEmptyConnected"),
    //% "No starred conversations"
    QT_TRID_NOOP("chipEmptyStarred"),
    //% "%@count results"
    QT_TRID_NOOP("searchMatchCount"),
    //% "Try a different name, phone number or keyword."
    QT_TRID_NOOP("searchNoResultHint"),
    //% "★ Starred %@name"
    QT_TRID_NOOP("starredToast"),
    //% "Unstarred %@name"
    QT_TRID_NOOP("unstarredToast"),
    //% "Waiting requests"
    QT_TRID_NOOP("pendingStackTitle"),
    //% "Me: "
    QT_TRID_NOOP("myMessagePrefix"),
    //% "Pick a project to start chatting"
    QT_TRID_NOOP("desktopEmptyListTitle"),
    //% "Once a project is selected, conversations appear in this column."
    QT_TRID_NOOP("desktopEmptyListDetail"),
    //% "Select a conversation"
    QT_TRID_NOOP("desktopEmptyChatTitle"),
    //% "Open a contact in the middle column, then reply here."
    QT_TRID_NOOP("desktopEmptyChatDetail"),
    //% "No leadId"
    QT_TRID_NOOP("desktopNoLeadIdTag"),
    //% "My chats"
    QT_TRID_NOOP("desktopMyConversations"),
    //% "Waiting"
    QT_TRID_NOOP("desktopWaitingConversations"),
    //% "This conversation is read-only"
    QT_TRID_NOOP("desktopRequestReadOnly"),
    //% "Assign this conversation to your account on the web, then retry to refresh."
    QT_TRID_NOOP("desktopRequestReadOnlyDesc"),
    //% "Could not load messages"
    QT_TRID_NOOP("desktopMessagesLoadFailed"),
    //% "Assigned"
    QT_TRID_NOOP("desktopAssignedConversations"),
    //% "Favorites"
    QT_TRID_NOOP("desktopFavoriteConversations"),
    //% "Could not load requests"
    QT_TRID_NOOP("desktopRequestLoadFailed"),
    //% "Could not load favorites"
    QT_TRID_NOOP("desktopFavoriteLoadFailed"),
    //% "This project has more conversations than the app can load at once. Ask your administrator to archive old conversations, then retry."
    QT_TRID_NOOP("desktopListTooLarge"),
    //% "Archived"
    QT_TRID_NOOP("desktopArchived"),
    //% "No archived conversations"
    QT_TRID_NOOP("desktopArchivedEmptyTitle"),
    //% "Archived conversations appear in this column. If the network just failed, tap “Archived” again to reload."
    QT_TRID_NOOP("desktopArchivedEmptyDetail"),
    //% "Project switched; the previous conversation was closed"
    QT_TRID_NOOP("desktopProjectSwitchedToast"),
    //% "Current conversation kept"
    QT_TRID_NOOP("desktopCurrentSessionKept"),
    //% "Could not save data on this computer. Check the free disk space"
    QT_TRID_NOOP("desktopLocalSaveFailed"),
    //% "WhatsApp Support"
    QT_TRID_NOOP("whatsappSupport"),
    // Contacts and follow-ups
    //% "Edit contact"
    QT_TRID_NOOP("editContact"),
    //% "Contact details"
    QT_TRID_NOOP("contactDetails"),
    //% "Name"
    QT_TRID_NOOP("contactName"),
    //% "Company"
    QT_TRID_NOOP("contactCompany"),
    //% "Address"
    QT_TRID_NOOP("contactAddress"),
    //% "Contact saved"
    QT_TRID_NOOP("contactSaved"),
    //% "Close"
    QT_TRID_NOOP("contactEditorClose"),
    //% "This contact cannot be edited yet"
    QT_TRID_NOOP("contactEditUnavailable"),
    //% "No contacts"
    QT_TRID_NOOP("no_contacts"),
    //% "Phone"
    QT_TRID_NOOP("contactPhone"),
    //% "Repeat buyer"
    QT_TRID_NOOP("repeatBuyer"),
    //% "Tags"
    QT_TRID_NOOP("tags"),
    //% "High intent"
    QT_TRID_NOOP("tagHighIntent"),
    //% "English-speaking client"
    QT_TRID_NOOP("tagEnglishClient"),
    //% "Public profile"
    QT_TRID_NOOP("publicProfile"),
    //% "Email"
    QT_TRID_NOOP("contactEmail"),
    //% "Channel"
    QT_TRID_NOOP("contactChannel"),
    //% "Owner"
    QT_TRID_NOOP("contactOwner"),
    //% "Alias"
    QT_TRID_NOOP("contactAlias"),
    //% "Not linked"
    QT_TRID_NOOP("contactNotBound"),
    //% "Send message"
    QT_TRID_NOOP("sendMessage"),
    //% "Active %@time"
    QT_TRID_NOOP("activeAt"),
    //% "Search contacts (name / phone / channel)"
    QT_TRID_NOOP("searchContacts"),
    //% "Follow-up todos"
    QT_TRID_NOOP("followupTodos"),
    //% "Saved on this device only"
    QT_TRID_NOOP("followupLocalOnly"),
    //% "Send first follow-up message"
    QT_TRID_NOOP("followupTodo1"),
    //% "Confirm needs & budget"
    QT_TRID_NOOP("followupTodo2"),
    //% "Send product materials"
    QT_TRID_NOOP("followupTodo3"),
    //% "Schedule next follow-up"
    QT_TRID_NOOP("followupTodo4"),
    //% "Follow-up stage"
    QT_TRID_NOOP("followupStageTitle"),
    //% "Inquiry"
    QT_TRID_NOOP("followupStageInquiry"),
    //% "Trial"
    QT_TRID_NOOP("followupStageTrial"),
    //% "Quote"
    QT_TRID_NOOP("followupStageQuote"),
    //% "Deal"
    QT_TRID_NOOP("followupStageDeal"),
    //% "Open chat"
    QT_TRID_NOOP("goToChat"),
    //% "No contacts yet"
    QT_TRID_NOOP("noContactsHint"),
    //% "Contact details"
    QT_TRID_NOOP("contactInfoSection"),
    //% "No leadId, read-only. Adding contacts is not supported."
    QT_TRID_NOOP("desktopReadonlyContactNote"),
    // Profile and settings
    //% "Work status"
    QT_TRID_NOOP("workTimeStatus"),
    //% "New message notifications"
    QT_TRID_NOOP("newMessageNotify"),
    //% "Project space"
    QT_TRID_NOOP("projectSpace"),
    //% "Translation target language"
    QT_TRID_NOOP("translateTargetLang"),
    //% "Automatically translate incoming customer messages"
    QT_TRID_NOOP("autoTranslateDesc"),
    //% "Live translation"
    QT_TRID_NOOP("liveTranslate"),
    //% "Preview the translation of your reply while you type"
    QT_TRID_NOOP("liveTranslateDesc"),
    //% "Web management"
    QT_TRID_NOOP("goToWebManagement"),
    //% "Open the web console"
    QT_TRID_NOOP("goToWebManagementValue"),
    //% "Help & feedback"
    QT_TRID_NOOP("helpFeedback"),
    //% "Korva Mobile v%@version (build %@build) · Invitation only"
    QT_TRID_NOOP("versionInvitation"),
    //% "Translation target language"
    QT_TRID_NOOP("translateTargetPickerTitle"),
    //% "Messages will be translated into the selected language"
    QT_TRID_NOOP("translateTargetPickerSubtitle"),
    //% "Account"
    QT_TRID_NOOP("desktopAccountSection"),
    //% "Account actions"
    QT_TRID_NOOP("desktopAccountActionsSection"),
    //% "Version"
    QT_TRID_NOOP("desktopVersionLabel"),
    //% "Project"
    QT_TRID_NOOP("desktopProjectSection"),
    //% "Close"
    QT_TRID_NOOP("desktopPopoverClose"),
    //% "Back"
    QT_TRID_NOOP("desktopChatPageBack"),
    //% "Current project"
    QT_TRID_NOOP("desktopCurrentProject"),
    //% "Interface language"
    QT_TRID_NOOP("desktopUiLanguageSection"),
    //% "Translation settings"
    QT_TRID_NOOP("desktopTranslateSettings"),
    //% "Target language & auto-translate"
    QT_TRID_NOOP("desktopTranslateSettingsHint"),
    //% "Auto-translate"
    QT_TRID_NOOP("desktopAutoTranslate"),
    //% "The preview only shows what gets translated and into which language."
    QT_TRID_NOOP("desktopTranslatePreviewNote"),
    //% "Source: Please write the header as the customer name."
    QT_TRID_NOOP("desktopTranslatePreviewSource"),
    //% "Translation: Please write the header as "
    QT_TRID_NOOP("desktopTranslatePreviewTargetPrefix"),
    //% "Back to settings"
    QT_TRID_NOOP("desktopBackToSettings"),
    //% "Distribution"
    QT_TRID_NOOP("desktopDistributionSection"),
    //% "The desktop app uses the same interface as the mobile app"
    QT_TRID_NOOP("desktopDistributionSameUi"),
    //% "Updates are installed by replacing the program files"
    QT_TRID_NOOP("desktopDistributionUpdate"),
    //% "The program and its data folder must stay together"
    QT_TRID_NOOP("desktopDistributionFiles"),
    //% "To uninstall, delete the program folder"
    QT_TRID_NOOP("desktopDistributionDelete"),
    //% "Links open in your default browser"
    QT_TRID_NOOP("desktopDistributionLinks"),
    //% "Web admin"
    QT_TRID_NOOP("desktopWebAdmin"),
    //% "Help"
    QT_TRID_NOOP("desktopHelpLink"),
    //% "Informational link"
    QT_TRID_NOOP("desktopInfoLink"),
    //% "Informational link, not an in-app purchase. This version does not open external sites."
    QT_TRID_NOOP("desktopInfoLinkDialog"),
    //% "Privacy"
    QT_TRID_NOOP("desktopPrivacyShort"),
    //% "About"
    QT_TRID_NOOP("desktopAboutShort"),
    //% "Back to chats"
    QT_TRID_NOOP("desktopSettingsBack"),
    //% "Could not open a browser. Please check your network or browser settings."
    QT_TRID_NOOP("browserOpenFailed"),
    //% "简体中文"
    QT_TRID_NOOP("languageZhHans"),
    //% "繁體中文"
    QT_TRID_NOOP("languageZhHant"),
    //% "English"
    QT_TRID_NOOP("languageEnglish"),
    //% "Français"
    QT_TRID_NOOP("languageFrench"),
    //% "Español"
    QT_TRID_NOOP("languageSpanish"),
    // Assistant suggestions and onboarding
    //% "Reply suggestions"
    QT_TRID_NOOP("copilotTitle"),
    //% "Per customer language (%@lang)"
    QT_TRID_NOOP("copilotLangPrefix"),
    //% "Use suggestion"
    QT_TRID_NOOP("copilotAdopt"),
    //% "Skip"
    QT_TRID_NOOP("onboardingSkip"),
    //% "All your chats in one place"
    QT_TRID_NOOP("onboardingTitle1"),
    //% "Handle WhatsApp, LINE and website chats from a single inbox."
    QT_TRID_NOOP("onboardingDesc1"),
    //% "Talk in your customer's language"
    QT_TRID_NOOP("onboardingTitle2"),
    //% "Messages are translated automatically, and you can preview your reply before sending."
    QT_TRID_NOOP("onboardingDesc2"),
    //% "Let AI handle the rush"
    QT_TRID_NOOP("onboardingTitle3"),
    //% "Turn on AI hosting to answer customers instantly, and take over whenever you want."
    QT_TRID_NOOP("onboardingDesc3"),
    //% "Get started"
    QT_TRID_NOOP("onboardingStart"),
    // Start-up
    //% "Waiting for the system keyring. If it asks for a password, answer it to continue."
    QT_TRID_NOOP("credential_store_waiting"),
    // Live connection
    //% "Reconnecting…"
    QT_TRID_NOOP("live_reconnecting"),
};

} // namespace korva
// clang-format on
