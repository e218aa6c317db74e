<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW" sourcelanguage="en_US">
<context>
    <name></name>
    <message id="appName">
        <source>Log in to Korva</source>
        <translation>登入 Korva</translation>
    </message>
    <message id="login">
        <source>Login</source>
        <translation>登入</translation>
    </message>
    <message id="username">
        <source>Please input username</source>
        <translation>請輸入使用者名稱</translation>
    </message>
    <message id="password">
        <source>Please input password</source>
        <translation>請輸入密碼</translation>
    </message>
    <message id="capsLockOn">
        <source>Caps Lock is on</source>
        <translation>大寫鎖定已開啟</translation>
    </message>
    <message id="showPassword">
        <source>Show password</source>
        <translation>顯示密碼</translation>
    </message>
    <message id="hidePassword">
        <source>Hide password</source>
        <translation>隱藏密碼</translation>
    </message>
    <message id="loginFailed">
        <source>Login failed</source>
        <translation>登入失敗</translation>
    </message>
    <message id="project_load_failed">
        <source>Could not load projects. Check your connection and try again</source>
        <translation>專案載入失敗，請檢查網路後重試</translation>
    </message>
    <message id="accountApplyInfo">
        <source>Account Application Info</source>
        <translation>帳號申請說明</translation>
    </message>
    <message id="accountApplyDesc">
        <source>This app is for your company&apos;s internal staff only. Accounts are created by your company&apos;s administrators; please contact them to get one.</source>
        <translation>本應用程式僅供企業內部員工使用，帳號由企業管理員建立。如需帳號，請聯絡管理員。</translation>
    </message>
    <message id="enterpriseAppDesc">
        <source>Only for enterprise internal employees, accounts are created by enterprise administrators</source>
        <translation>僅限企業內部員工使用，帳號由企業管理員建立</translation>
    </message>
    <message id="login_loading">
        <source>Logging in...</source>
        <translation>登入中...</translation>
    </message>
    <message id="logging_in">
        <source>Logging in...</source>
        <translation>登入中...</translation>
    </message>
    <message id="please_enter_credentials">
        <source>Please enter username and password</source>
        <translation>請輸入帳號和密碼</translation>
    </message>
    <message id="invalid_credentials">
        <source>Invalid username or password</source>
        <translation>帳號或密碼錯誤</translation>
    </message>
    <message id="authentication_failed">
        <source>Incorrect account or password</source>
        <translation>帳號或密碼錯誤</translation>
    </message>
    <message id="invalid_email">
        <source>Please enter a valid email address</source>
        <translation>請輸入有效的電子郵件地址</translation>
    </message>
    <message id="password_too_short">
        <source>Password must be at least 8 characters</source>
        <translation>密碼長度至少需要 8 個字元</translation>
    </message>
    <message id="im_token_unavailable">
        <source>IM service unavailable, some features may not work. Please try again later.</source>
        <translation>即時通訊服務暫時無法使用，部分功能可能受限，請稍後再試</translation>
    </message>
    <message id="user_disabled">
        <source>User account has been disabled</source>
        <translation>使用者帳號已被停用</translation>
    </message>
    <message id="unknown_user">
        <source>Unknown User</source>
        <translation>未知使用者</translation>
    </message>
    <message id="email_not_set">
        <source>Email not set</source>
        <translation>未設定電子郵件</translation>
    </message>
    <message id="no_project_selected">
        <source>No project selected</source>
        <translation>未選擇專案</translation>
    </message>
    <message id="no_active_project">
        <source>No active projects</source>
        <translation>沒有啟用中的專案</translation>
    </message>
    <message id="no_project_data">
        <source>No project data available</source>
        <translation>暫無專案資料</translation>
    </message>
    <message id="projectSwitch">
        <source>Project Switch</source>
        <translation>切換專案</translation>
    </message>
    <message id="switch_project_hint">
        <source>Select the project you want to work in</source>
        <translation>請選擇要進入的專案</translation>
    </message>
    <message id="confirm_switch_project">
        <source>Switch to project &quot;@projectName&quot;?</source>
        <translation>確定要切換到專案「@projectName」嗎？</translation>
    </message>
    <message id="confirm_logout">
        <source>Are you sure you want to log out?</source>
        <translation>確定要登出嗎？</translation>
    </message>
    <message id="logout">
        <source>Logout</source>
        <translation>登出</translation>
    </message>
    <message id="relogin">
        <source>Log in again</source>
        <translation>重新登入</translation>
    </message>
    <message id="error301">
        <source>Your account has logged in on another device</source>
        <translation>您的帳號已在其他裝置登入</translation>
    </message>
    <message id="error301Desc">
        <source>Please log in again</source>
        <translation>請重新登入</translation>
    </message>
    <message id="unknownProject">
        <source>Unknown project</source>
        <translation>未知專案</translation>
    </message>
    <message id="unknownRole">
        <source>Unknown role</source>
        <translation>未知角色</translation>
    </message>
    <message id="appTagline">
        <source>Customer conversations, all in one place</source>
        <translation>一站式處理客戶對話</translation>
    </message>
    <message id="inviteOnlyHint">
        <source>Korva is invitation only. Ask your administrator for an account.</source>
        <translation>Korva 採邀請制，請向管理員申請帳號。</translation>
    </message>
    <message id="emailLabel">
        <source>Email</source>
        <translation>電子郵件</translation>
    </message>
    <message id="passwordLabel">
        <source>Password</source>
        <translation>密碼</translation>
    </message>
    <message id="termsPrefix">
        <source>By logging in, you agree to the </source>
        <translation>登入即表示您同意</translation>
    </message>
    <message id="termsOfService">
        <source>Terms of Service</source>
        <translation>《服務條款》</translation>
    </message>
    <message id="and">
        <source> and </source>
        <translation>與</translation>
    </message>
    <message id="privacyPolicyShort">
        <source>Privacy Policy</source>
        <translation>《隱私權政策》</translation>
    </message>
    <message id="accountLine">
        <source>Account: %@account · %@count project spaces</source>
        <translation>帳號：%@account · %@count 個專案空間</translation>
    </message>
    <message id="accountLineSingular">
        <source>Account: %@account · 1 project space</source>
        <translation>帳號：%@account · 1 個專案空間</translation>
    </message>
    <message id="networkError">
        <source>Network error, please try again later</source>
        <translation>網路錯誤，請稍後再試</translation>
    </message>
    <message id="network_timeout">
        <source>Request timed out, please try again</source>
        <translation>請求逾時，請稍後再試</translation>
    </message>
    <message id="network_no_connection">
        <source>No network connection, please check your settings</source>
        <translation>網路連線失敗，請檢查網路設定</translation>
    </message>
    <message id="network_server_error">
        <source>Server error, please try again later</source>
        <translation>伺服器錯誤，請稍後再試</translation>
    </message>
    <message id="network_cancelled">
        <source>Request cancelled</source>
        <translation>請求已取消</translation>
    </message>
    <message id="network_unknown">
        <source>Unknown network error</source>
        <translation>未知的網路錯誤</translation>
    </message>
    <message id="error_device_conflict">
        <source>Your account has logged in on another device</source>
        <translation>您的帳號已在其他裝置登入</translation>
    </message>
    <message id="error_token_expired">
        <source>Session expired, please login again</source>
        <translation>登入已過期，請重新登入</translation>
    </message>
    <message id="error_forbidden">
        <source>Access denied</source>
        <translation>沒有存取權限</translation>
    </message>
    <message id="error_not_found">
        <source>Resource not found</source>
        <translation>資源不存在</translation>
    </message>
    <message id="error_server">
        <source>Server error, please try again later</source>
        <translation>伺服器錯誤，請稍後再試</translation>
    </message>
    <message id="error_bad_request">
        <source>Invalid request parameters</source>
        <translation>請求參數錯誤</translation>
    </message>
    <message id="operation_failed">
        <source>Operation failed, please try again</source>
        <translation>操作失敗，請稍後再試</translation>
    </message>
    <message id="contacts">
        <source>Contacts</source>
        <translation>聯絡人</translation>
    </message>
    <message id="profile">
        <source>Profile</source>
        <translation>個人資料</translation>
    </message>
    <message id="chat">
        <source>Chat</source>
        <translation>對話</translation>
    </message>
    <message id="settings">
        <source>Settings</source>
        <translation>設定</translation>
    </message>
    <message id="send">
        <source>Send</source>
        <translation>傳送</translation>
    </message>
    <message id="inputMessage">
        <source>Enter a message</source>
        <translation>輸入訊息</translation>
    </message>
    <message id="language">
        <source>Language</source>
        <translation>語言</translation>
    </message>
    <message id="privacyPolicy">
        <source>Privacy Policy</source>
        <translation>隱私權政策</translation>
    </message>
    <message id="aboutUs">
        <source>About Us</source>
        <translation>關於我們</translation>
    </message>
    <message id="selectLanguage">
        <source>Select Language</source>
        <translation>選擇語言</translation>
    </message>
    <message id="chinese">
        <source>Chinese</source>
        <translation>中文</translation>
    </message>
    <message id="english">
        <source>English</source>
        <translation>英文</translation>
    </message>
    <message id="privacyPolicyContent">
        <source>We only collect the information needed to provide the customer service chat features, such as your account details and the conversations you handle. Your data is stored securely and is never shared with third parties without your consent.</source>
        <translation>我們僅蒐集提供客服對話功能所需的資訊，例如您的帳號資訊及您處理的對話。您的資料會安全儲存，未經您的同意，不會與任何第三方分享。</translation>
    </message>
    <message id="aboutUsContent">
        <source>Korva Service v%@version%
Enterprise-level customer service chat app</source>
        <translation>Korva v%@version%
企業級客服對話 App</translation>
    </message>
    <message id="loading">
        <source>Loading...</source>
        <translation>載入中...</translation>
    </message>
    <message id="sending">
        <source>Sending...</source>
        <translation>傳送中...</translation>
    </message>
    <message id="uploading">
        <source>Uploading...</source>
        <translation>上傳中...</translation>
    </message>
    <message id="uploadFailed">
        <source>Upload failed</source>
        <translation>上傳失敗</translation>
    </message>
    <message id="confirm">
        <source>Confirm</source>
        <translation>確定</translation>
    </message>
    <message id="cancel">
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message id="save">
        <source>Save</source>
        <translation>儲存</translation>
    </message>
    <message id="retry">
        <source>Retry</source>
        <translation>重試</translation>
    </message>
    <message id="unknown">
        <source>Unknown</source>
        <translation>未知</translation>
    </message>
    <message id="edit">
        <source>Edit</source>
        <translation>編輯</translation>
    </message>
    <message id="next">
        <source>Next</source>
        <translation>下一步</translation>
    </message>
    <message id="today">
        <source>Today</source>
        <translation>今天</translation>
    </message>
    <message id="yesterday">
        <source>Yesterday</source>
        <translation>昨天</translation>
    </message>
    <message id="monday">
        <source>Monday</source>
        <translation>星期一</translation>
    </message>
    <message id="tuesday">
        <source>Tuesday</source>
        <translation>星期二</translation>
    </message>
    <message id="wednesday">
        <source>Wednesday</source>
        <translation>星期三</translation>
    </message>
    <message id="thursday">
        <source>Thursday</source>
        <translation>星期四</translation>
    </message>
    <message id="friday">
        <source>Friday</source>
        <translation>星期五</translation>
    </message>
    <message id="saturday">
        <source>Saturday</source>
        <translation>星期六</translation>
    </message>
    <message id="sunday">
        <source>Sunday</source>
        <translation>星期日</translation>
    </message>
    <message id="monthShort1">
        <source>Jan</source>
        <translation>1月</translation>
    </message>
    <message id="monthShort2">
        <source>Feb</source>
        <translation>2月</translation>
    </message>
    <message id="monthShort3">
        <source>Mar</source>
        <translation>3月</translation>
    </message>
    <message id="monthShort4">
        <source>Apr</source>
        <translation>4月</translation>
    </message>
    <message id="monthShort5">
        <source>May</source>
        <translation>5月</translation>
    </message>
    <message id="monthShort6">
        <source>Jun</source>
        <translation>6月</translation>
    </message>
    <message id="monthShort7">
        <source>Jul</source>
        <translation>7月</translation>
    </message>
    <message id="monthShort8">
        <source>Aug</source>
        <translation>8月</translation>
    </message>
    <message id="monthShort9">
        <source>Sep</source>
        <translation>9月</translation>
    </message>
    <message id="monthShort10">
        <source>Oct</source>
        <translation>10月</translation>
    </message>
    <message id="monthShort11">
        <source>Nov</source>
        <translation>11月</translation>
    </message>
    <message id="monthShort12">
        <source>Dec</source>
        <translation>12月</translation>
    </message>
    <message id="no_messages">
        <source>No messages yet</source>
        <translation>暫無訊息</translation>
    </message>
    <message id="loading_more">
        <source>Loading...</source>
        <translation>載入中...</translation>
    </message>
    <message id="no_more_messages">
        <source>No more messages</source>
        <translation>沒有更多訊息了</translation>
    </message>
    <message id="image_load_failed">
        <source>Image load failed</source>
        <translation>圖片載入失敗</translation>
    </message>
    <message id="audio_load_failed">
        <source>Audio load failed</source>
        <translation>音訊載入失敗</translation>
    </message>
    <message id="video_load_failed">
        <source>Video load failed</source>
        <translation>影片載入失敗</translation>
    </message>
    <message id="media_close">
        <source>Close</source>
        <translation>關閉</translation>
    </message>
    <message id="message_placeholder">
        <source>Type a message...</source>
        <translation>輸入訊息...</translation>
    </message>
    <message id="translate_mode_hint">
        <source>Translate mode: your message will be sent as-is; tap “Use” to send the translation</source>
        <translation>翻譯模式：訊息以原文傳送；點選「使用」傳送譯文</translation>
    </message>
    <message id="send_failed">
        <source>Send failed</source>
        <translation>傳送失敗</translation>
    </message>
    <message id="send_failed_detail">
        <source>Error details</source>
        <translation>錯誤詳細資訊</translation>
    </message>
    <message id="msg_copy">
        <source>Copy</source>
        <translation>複製</translation>
    </message>
    <message id="msg_quote">
        <source>Quote</source>
        <translation>引用</translation>
    </message>
    <message id="msg_translate">
        <source>Translate</source>
        <translation>翻譯</translation>
    </message>
    <message id="msg_copied">
        <source>Copied</source>
        <translation>已複製</translation>
    </message>
    <message id="translate">
        <source>Translation</source>
        <translation>翻譯</translation>
    </message>
    <message id="translateTarget">
        <source>Translate to</source>
        <translation>翻譯為</translation>
    </message>
    <message id="autoTranslate">
        <source>Auto-translate</source>
        <translation>自動翻譯</translation>
    </message>
    <message id="translate_from">
        <source>Translated</source>
        <translation>已翻譯</translation>
    </message>
    <message id="change_language">
        <source>Change Language</source>
        <translation>切換語言</translation>
    </message>
    <message id="media_image_label">
        <source>[Image]</source>
        <translation>[圖片]</translation>
    </message>
    <message id="media_audio_label">
        <source>[Audio]</source>
        <translation>[語音]</translation>
    </message>
    <message id="media_video_label">
        <source>[Video]</source>
        <translation>[影片]</translation>
    </message>
    <message id="quote_not_found">
        <source>Original message unavailable</source>
        <translation>原訊息已無法顯示</translation>
    </message>
    <message id="media_select">
        <source>Send Media</source>
        <translation>傳送媒體檔案</translation>
    </message>
    <message id="media_photo">
        <source>Photo</source>
        <translation>圖片</translation>
    </message>
    <message id="media_video">
        <source>Video</source>
        <translation>影片</translation>
    </message>
    <message id="media_send_photo">
        <source>Send this photo?</source>
        <translation>傳送這張圖片？</translation>
    </message>
    <message id="media_send_video">
        <source>Send this video?</source>
        <translation>傳送這段影片？</translation>
    </message>
    <message id="media_camera">
        <source>Camera</source>
        <translation>拍攝</translation>
    </message>
    <message id="realtime_translate">
        <source>Real-time translation</source>
        <translation>即時翻譯</translation>
    </message>
    <message id="translating">
        <source>Translating...</source>
        <translation>翻譯中...</translation>
    </message>
    <message id="select_translate_target">
        <source>Select target language</source>
        <translation>選擇目標語言</translation>
    </message>
    <message id="use_translation">
        <source>Use</source>
        <translation>使用</translation>
    </message>
    <message id="waiting_input">
        <source>Waiting for input...</source>
        <translation>等待輸入...</translation>
    </message>
    <message id="translateBadge">
        <source>TR</source>
        <translation>譯</translation>
    </message>
    <message id="searchFeatureComingSoon">
        <source>Search is coming soon</source>
        <translation>搜尋功能即將推出</translation>
    </message>
    <message id="currentOnline">
        <source>Online now</source>
        <translation>目前線上</translation>
    </message>
    <message id="currentOnlineShort">
        <source>Online</source>
        <translation>線上</translation>
    </message>
    <message id="ai_hosted">
        <source>AI hosted</source>
        <translation>AI 託管</translation>
    </message>
    <message id="conversation_active">
        <source>In conversation</source>
        <translation>對話進行中</translation>
    </message>
    <message id="aiHostBannerTitle">
        <source>AI is handling this chat</source>
        <translation>AI 正在接待</translation>
    </message>
    <message id="aiHostBannerDesc">
        <source>AI replies instantly within the 24h window. Take over anytime.</source>
        <translation>AI 會在 24 小時客服時段內即時回覆，您可以隨時接手。</translation>
    </message>
    <message id="conversationActiveBannerDesc">
        <source>The conversation is active. Enable AI hosting anytime.</source>
        <translation>對話進行中，可隨時開啟 AI 託管。</translation>
    </message>
    <message id="aiHostWebOnlyDesc">
        <source>AI hosting can only be configured in the web console.</source>
        <translation>AI 託管僅能在網頁版設定。</translation>
    </message>
    <message id="aiHostGoToSettings">
        <source>Go to settings</source>
        <translation>前往設定</translation>
    </message>
    <message id="takeOver">
        <source>Take over</source>
        <translation>接手</translation>
    </message>
    <message id="takenOverToast">
        <source>You are now handling this chat</source>
        <translation>已接手，現在由您接待</translation>
    </message>
    <message id="aiHostedStatusOn">
        <source>AI hosting on</source>
        <translation>AI 託管已開啟</translation>
    </message>
    <message id="aiHostedStatusOff">
        <source>AI hosting off</source>
        <translation>AI 託管已關閉</translation>
    </message>
    <message id="aiHostNotReady">
        <source>AI hosting is unavailable. Ask your admin to configure conversation rules and the knowledge base first.</source>
        <translation>AI 託管暫時無法使用，請先聯絡管理員設定對話規則和知識庫。</translation>
    </message>
    <message id="desktopAiHostSection">
        <source>AI hosting</source>
        <translation>AI 託管</translation>
    </message>
    <message id="desktopAiHostUnavailable">
        <source>Conversation details are incomplete. Reopen the conversation.</source>
        <translation>對話資訊不完整，請重新開啟對話</translation>
    </message>
    <message id="aiHostStatusLoadFailed">
        <source>Could not load AI hosting status</source>
        <translation>無法取得 AI 託管狀態</translation>
    </message>
    <message id="aiHostStatusRetryHint">
        <source>Retry to confirm this customer before switching</source>
        <translation>請重試；確認目前客戶的狀態後才能切換</translation>
    </message>
    <message id="windowOpen">
        <source>24h window · %@hours h left</source>
        <translation>24 小時客服時段 · 剩餘 %@hours 小時</translation>
    </message>
    <message id="windowExpiring">
        <source>24h window closing soon</source>
        <translation>24 小時客服時段即將結束</translation>
    </message>
    <message id="windowClosed">
        <source>24h window closed</source>
        <translation>24 小時客服時段已結束</translation>
    </message>
    <message id="windowExpiredSeparator">
        <source>24h service window closed at %@time</source>
        <translation>24 小時客服時段已於 %@time 結束</translation>
    </message>
    <message id="templateOnlyTitle">
        <source>Only template messages can be sent</source>
        <translation>僅能傳送範本訊息</translation>
    </message>
    <message id="templateOnlyDesc">
        <source>The 24h service window has closed. Send an approved template to restart the conversation.</source>
        <translation>24 小時客服時段已結束，請傳送已核准的範本以重新開啟對話。</translation>
    </message>
    <message id="selectTemplate">
        <source>Select template</source>
        <translation>選擇範本</translation>
    </message>
    <message id="templatePickerTitle">
        <source>Message templates</source>
        <translation>訊息範本</translation>
    </message>
    <message id="templatePickerSubtitle">
        <source>Only approved templates can be sent</source>
        <translation>僅能傳送已核准的範本</translation>
    </message>
    <message id="templateWebEntry">
        <source>Manage templates on the web</source>
        <translation>在網頁版管理範本</translation>
    </message>
    <message id="goToWeb">
        <source>Go to web</source>
        <translation>前往網頁版</translation>
    </message>
    <message id="noTemplates">
        <source>No templates yet</source>
        <translation>尚無範本</translation>
    </message>
    <message id="noTemplatesHint">
        <source>Create templates and submit them for approval in the web console.</source>
        <translation>請在網頁版建立範本並送出審核。</translation>
    </message>
    <message id="createTemplateOnWeb">
        <source>Create template on the web</source>
        <translation>前往網頁版建立範本</translation>
    </message>
    <message id="templateStatusApproved">
        <source>Approved</source>
        <translation>已核准</translation>
    </message>
    <message id="templateStatusPending">
        <source>Pending review</source>
        <translation>審核中</translation>
    </message>
    <message id="templateVarsTitle">
        <source>Fill in variables</source>
        <translation>填寫變數</translation>
    </message>
    <message id="templateVarsSubtitle">
        <source>%@name · %@lang · APPROVED</source>
        <translation>%@name · %@lang · 已核准</translation>
    </message>
    <message id="templateVarsNotice">
        <source>Variables are inserted into the template exactly as entered. Check them before sending.</source>
        <translation>變數會依填寫內容原樣帶入範本，傳送前請仔細確認。</translation>
    </message>
    <message id="templatePrevStep">
        <source>Back</source>
        <translation>上一步</translation>
    </message>
    <message id="templateSend">
        <source>Send template</source>
        <translation>傳送範本</translation>
    </message>
    <message id="templateSentToast">
        <source>Template sent</source>
        <translation>範本已傳送</translation>
    </message>
    <message id="templatePreviewLabel">
        <source>Preview</source>
        <translation>預覽</translation>
    </message>
    <message id="desktopWaWindowClosedTitle">
        <source>WhatsApp 24-hour service window has expired</source>
        <translation>已超過 WhatsApp 24 小時客服時段</translation>
    </message>
    <message id="desktopWaWindowClosedDesc">
        <source>Please send a template message from the web app.</source>
        <translation>請至網頁版傳送範本訊息</translation>
    </message>
    <message id="desktopWindowChecking">
        <source>Checking sending availability</source>
        <translation>正在查詢傳送狀態</translation>
    </message>
    <message id="desktopWindowUnknown">
        <source>Sending availability is unknown</source>
        <translation>傳送狀態未知</translation>
    </message>
    <message id="desktopWindowCheckFailed">
        <source>Could not check sending availability</source>
        <translation>傳送狀態查詢失敗</translation>
    </message>
    <message id="desktopWindowMissingData">
        <source>Conversation or phone details are missing. Complete the contact details, then check again.</source>
        <translation>缺少對話或電話號碼資訊，暫時無法確認傳送狀態。請補齊聯絡人資訊後重新查詢。</translation>
    </message>
    <message id="desktopWindowPausedDesc">
        <source>Free-form sending is not yet confirmed. Input is paused; your draft is kept.</source>
        <translation>暫時無法確認能否傳送一般訊息，輸入已暫停；草稿會保留。</translation>
    </message>
    <message id="desktopWindowRefresh">
        <source>Check sending availability again</source>
        <translation>重新查詢傳送狀態</translation>
    </message>
    <message id="desktopConversationClosedTitle">
        <source>Conversation closed</source>
        <translation>對話已關閉</translation>
    </message>
    <message id="desktopConversationClosedDesc">
        <source>The server confirmed this conversation is closed. Free-form input is paused; your draft is kept. Check sending availability again.</source>
        <translation>伺服器已確認此對話已關閉，一般輸入已暫停；草稿會保留。可重新查詢傳送狀態。</translation>
    </message>
    <message id="searchConversation">
        <source>Search conversations</source>
        <translation>搜尋對話</translation>
    </message>
    <message id="no_search_result">
        <source>No matching conversations</source>
        <translation>沒有符合的對話</translation>
    </message>
    <message id="selectAChat">
        <source>Select a chat</source>
        <translation>選擇一個對話</translation>
    </message>
    <message id="contactInfo">
        <source>Contact info</source>
        <translation>聯絡人資訊</translation>
    </message>
    <message id="archive">
        <source>Archive</source>
        <translation>封存</translation>
    </message>
    <message id="clearMessages">
        <source>Clear messages</source>
        <translation>清除訊息</translation>
    </message>
    <message id="projectLabel">
        <source>Project</source>
        <translation>專案</translation>
    </message>
    <message id="channelTypeLabel">
        <source>Channel</source>
        <translation>管道</translation>
    </message>
    <message id="escToClose">
        <source>Press Esc to close</source>
        <translation>按 Esc 關閉</translation>
    </message>
    <message id="tabChats">
        <source>Chats</source>
        <translation>對話</translation>
    </message>
    <message id="chipAll">
        <source>All</source>
        <translation>全部</translation>
    </message>
    <message id="chipPending">
        <source>Pending</source>
        <translation>等待中</translation>
    </message>
    <message id="chipConnected">
        <source>Connected</source>
        <translation>已接手</translation>
    </message>
    <message id="chipStarred">
        <source>Starred</source>
        <translation>已收藏</translation>
    </message>
    <message id="noConversations">
        <source>No chats yet</source>
        <translation>尚無對話</translation>
    </message>
    <message id="noConversationsHint">
        <source>New conversations will appear here.</source>
        <translation>新的對話會顯示在這裡。</translation>
    </message>
    <message id="viewMyChats">
        <source>View my chats</source>
        <translation>查看我的對話</translation>
    </message>
    <message id="chipEmptyPending">
        <source>No pending conversations</source>
        <translation>目前沒有等待中的對話</translation>
    </message>
    <message id="chipEmptyConnected">
        <source>No connected conversations</source>
        <translation>目前沒有已接手的對話</translation>
    </message>
    <message id="chipEmptyStarred">
        <source>No starred conversations</source>
        <translation>目前沒有收藏的對話</translation>
    </message>
    <message id="searchMatchCount">
        <source>%@count results</source>
        <translation>%@count 筆符合的結果</translation>
    </message>
    <message id="searchNoResultHint">
        <source>Try a different name, phone number or keyword.</source>
        <translation>試試其他姓名、電話或關鍵字。</translation>
    </message>
    <message id="starredToast">
        <source>★ Starred %@name</source>
        <translation>已收藏 %@name</translation>
    </message>
    <message id="unstarredToast">
        <source>Unstarred %@name</source>
        <translation>已取消收藏 %@name</translation>
    </message>
    <message id="pendingStackTitle">
        <source>Waiting requests</source>
        <translation>等待中的請求</translation>
    </message>
    <message id="myMessagePrefix">
        <source>Me: </source>
        <translation>我：</translation>
    </message>
    <message id="desktopEmptyListTitle">
        <source>Pick a project to start chatting</source>
        <translation>選擇一個專案開始對話</translation>
    </message>
    <message id="desktopEmptyListDetail">
        <source>Once a project is selected, conversations appear in this column.</source>
        <translation>選擇專案後，對話會顯示在這一欄。</translation>
    </message>
    <message id="desktopEmptyChatTitle">
        <source>Select a conversation</source>
        <translation>選擇一個對話</translation>
    </message>
    <message id="desktopEmptyChatDetail">
        <source>Open a contact in the middle column, then reply here.</source>
        <translation>在中間欄開啟一位聯絡人，然後在這裡回覆。</translation>
    </message>
    <message id="desktopNoLeadIdTag">
        <source>No leadId</source>
        <translation>未連結潛在客戶</translation>
    </message>
    <message id="desktopMyConversations">
        <source>My chats</source>
        <translation>我的對話</translation>
    </message>
    <message id="desktopWaitingConversations">
        <source>Waiting</source>
        <translation>等待中</translation>
    </message>
    <message id="desktopRequestReadOnly">
        <source>This conversation is read-only</source>
        <translation>對話暫為唯讀</translation>
    </message>
    <message id="desktopRequestReadOnlyDesc">
        <source>Assign this conversation to your account on the web, then retry to refresh.</source>
        <translation>請先在網頁版將對話指派給您的帳號，再點選「重試」重新整理。</translation>
    </message>
    <message id="desktopMessagesLoadFailed">
        <source>Could not load messages</source>
        <translation>訊息載入失敗</translation>
    </message>
    <message id="desktopAssignedConversations">
        <source>Assigned</source>
        <translation>已指派</translation>
    </message>
    <message id="desktopFavoriteConversations">
        <source>Favorites</source>
        <translation>收藏</translation>
    </message>
    <message id="desktopRequestLoadFailed">
        <source>Could not load requests</source>
        <translation>請求清單載入失敗</translation>
    </message>
    <message id="desktopFavoriteLoadFailed">
        <source>Could not load favorites</source>
        <translation>收藏清單載入失敗</translation>
    </message>
    <message id="desktopListTooLarge">
        <source>This project has more conversations than the app can load at once. Ask your administrator to archive old conversations, then retry.</source>
        <translation>此專案的對話過多，應用程式無法一次載入。請聯絡管理員封存舊對話後重試。</translation>
    </message>
    <message id="desktopArchived">
        <source>Archived</source>
        <translation>已封存</translation>
    </message>
    <message id="desktopArchivedEmptyTitle">
        <source>No archived conversations</source>
        <translation>沒有已封存的對話</translation>
    </message>
    <message id="desktopArchivedEmptyDetail">
        <source>Archived conversations appear in this column. If the network just failed, tap “Archived” again to reload.</source>
        <translation>已封存的對話會顯示在這一欄。如果剛才網路異常，請再點選一次「已封存」重新載入。</translation>
    </message>
    <message id="desktopProjectSwitchedToast">
        <source>Project switched; the previous conversation was closed</source>
        <translation>已切換專案，先前的對話已關閉</translation>
    </message>
    <message id="desktopCurrentSessionKept">
        <source>Current conversation kept</source>
        <translation>目前的對話已保留</translation>
    </message>
    <message id="desktopLocalSaveFailed">
        <source>Could not save data on this computer. Check the free disk space</source>
        <translation>無法在本機儲存資料，請檢查磁碟剩餘空間</translation>
    </message>
    <message id="whatsappSupport">
        <source>WhatsApp Support</source>
        <translation>WhatsApp 客服</translation>
    </message>
    <message id="editContact">
        <source>Edit contact</source>
        <translation>編輯聯絡人</translation>
    </message>
    <message id="contactDetails">
        <source>Contact details</source>
        <translation>聯絡人詳細資料</translation>
    </message>
    <message id="contactName">
        <source>Name</source>
        <translation>姓名</translation>
    </message>
    <message id="contactCompany">
        <source>Company</source>
        <translation>公司</translation>
    </message>
    <message id="contactAddress">
        <source>Address</source>
        <translation>地址</translation>
    </message>
    <message id="contactSaved">
        <source>Contact saved</source>
        <translation>聯絡人已儲存</translation>
    </message>
    <message id="contactEditorClose">
        <source>Close</source>
        <translation>關閉</translation>
    </message>
    <message id="contactEditUnavailable">
        <source>This contact cannot be edited yet</source>
        <translation>此聯絡人暫不支援編輯</translation>
    </message>
    <message id="no_contacts">
        <source>No contacts</source>
        <translation>沒有聯絡人</translation>
    </message>
    <message id="contactPhone">
        <source>Phone</source>
        <translation>電話</translation>
    </message>
    <message id="repeatBuyer">
        <source>Repeat buyer</source>
        <translation>回購客戶</translation>
    </message>
    <message id="tags">
        <source>Tags</source>
        <translation>標籤</translation>
    </message>
    <message id="tagHighIntent">
        <source>High intent</source>
        <translation>高意願</translation>
    </message>
    <message id="tagEnglishClient">
        <source>English-speaking client</source>
        <translation>英語客戶</translation>
    </message>
    <message id="publicProfile">
        <source>Public profile</source>
        <translation>公開資料</translation>
    </message>
    <message id="contactEmail">
        <source>Email</source>
        <translation>電子郵件</translation>
    </message>
    <message id="contactChannel">
        <source>Channel</source>
        <translation>管道</translation>
    </message>
    <message id="contactOwner">
        <source>Owner</source>
        <translation>負責人</translation>
    </message>
    <message id="contactAlias">
        <source>Alias</source>
        <translation>備註名稱</translation>
    </message>
    <message id="contactNotBound">
        <source>Not linked</source>
        <translation>未綁定</translation>
    </message>
    <message id="sendMessage">
        <source>Send message</source>
        <translation>傳送訊息</translation>
    </message>
    <message id="activeAt">
        <source>Active %@time</source>
        <translation>目前線上 · %@time 活躍</translation>
    </message>
    <message id="searchContacts">
        <source>Search contacts (name / phone / channel)</source>
        <translation>搜尋聯絡人（姓名／電話／管道）</translation>
    </message>
    <message id="followupTodos">
        <source>Follow-up todos</source>
        <translation>追蹤待辦</translation>
    </message>
    <message id="followupLocalOnly">
        <source>Saved on this device only</source>
        <translation>僅儲存在此裝置上</translation>
    </message>
    <message id="followupTodo1">
        <source>Send first follow-up message</source>
        <translation>傳送第一則追蹤訊息</translation>
    </message>
    <message id="followupTodo2">
        <source>Confirm needs &amp; budget</source>
        <translation>確認需求與預算</translation>
    </message>
    <message id="followupTodo3">
        <source>Send product materials</source>
        <translation>傳送產品資料</translation>
    </message>
    <message id="followupTodo4">
        <source>Schedule next follow-up</source>
        <translation>安排下次追蹤</translation>
    </message>
    <message id="followupStageTitle">
        <source>Follow-up stage</source>
        <translation>追蹤階段</translation>
    </message>
    <message id="followupStageInquiry">
        <source>Inquiry</source>
        <translation>洽詢</translation>
    </message>
    <message id="followupStageTrial">
        <source>Trial</source>
        <translation>試用</translation>
    </message>
    <message id="followupStageQuote">
        <source>Quote</source>
        <translation>報價</translation>
    </message>
    <message id="followupStageDeal">
        <source>Deal</source>
        <translation>成交</translation>
    </message>
    <message id="goToChat">
        <source>Open chat</source>
        <translation>開啟對話</translation>
    </message>
    <message id="noContactsHint">
        <source>No contacts yet</source>
        <translation>尚無聯絡人</translation>
    </message>
    <message id="contactInfoSection">
        <source>Contact details</source>
        <translation>聯絡資訊</translation>
    </message>
    <message id="desktopReadonlyContactNote">
        <source>No leadId, read-only. Adding contacts is not supported.</source>
        <translation>未連結潛在客戶，僅供檢視。目前不支援新增聯絡人。</translation>
    </message>
    <message id="workTimeStatus">
        <source>Work status</source>
        <translation>工作狀態</translation>
    </message>
    <message id="newMessageNotify">
        <source>New message notifications</source>
        <translation>新訊息通知</translation>
    </message>
    <message id="projectSpace">
        <source>Project space</source>
        <translation>專案空間</translation>
    </message>
    <message id="translateTargetLang">
        <source>Translation target language</source>
        <translation>翻譯目標語言</translation>
    </message>
    <message id="autoTranslateDesc">
        <source>Automatically translate incoming customer messages</source>
        <translation>自動翻譯客戶傳來的訊息</translation>
    </message>
    <message id="liveTranslate">
        <source>Live translation</source>
        <translation>即時翻譯預覽</translation>
    </message>
    <message id="liveTranslateDesc">
        <source>Preview the translation of your reply while you type</source>
        <translation>輸入時即時預覽回覆的譯文</translation>
    </message>
    <message id="goToWebManagement">
        <source>Web management</source>
        <translation>網頁版管理</translation>
    </message>
    <message id="goToWebManagementValue">
        <source>Open the web console</source>
        <translation>前往網頁版管理後台</translation>
    </message>
    <message id="helpFeedback">
        <source>Help &amp; feedback</source>
        <translation>說明與意見回饋</translation>
    </message>
    <message id="versionInvitation">
        <source>Korva Mobile v%@version (build %@build) · Invitation only</source>
        <translation>Korva Mobile v%@version (build %@build) · 邀請制版本</translation>
    </message>
    <message id="translateTargetPickerTitle">
        <source>Translation target language</source>
        <translation>翻譯目標語言</translation>
    </message>
    <message id="translateTargetPickerSubtitle">
        <source>Messages will be translated into the selected language</source>
        <translation>訊息將翻譯為所選語言</translation>
    </message>
    <message id="desktopAccountSection">
        <source>Account</source>
        <translation>帳號</translation>
    </message>
    <message id="desktopAccountActionsSection">
        <source>Account actions</source>
        <translation>帳號操作</translation>
    </message>
    <message id="desktopVersionLabel">
        <source>Version</source>
        <translation>版本</translation>
    </message>
    <message id="desktopProjectSection">
        <source>Project</source>
        <translation>專案</translation>
    </message>
    <message id="desktopPopoverClose">
        <source>Close</source>
        <translation>關閉</translation>
    </message>
    <message id="desktopChatPageBack">
        <source>Back</source>
        <translation>返回</translation>
    </message>
    <message id="desktopCurrentProject">
        <source>Current project</source>
        <translation>目前專案</translation>
    </message>
    <message id="desktopUiLanguageSection">
        <source>Interface language</source>
        <translation>介面語言</translation>
    </message>
    <message id="desktopTranslateSettings">
        <source>Translation settings</source>
        <translation>翻譯設定</translation>
    </message>
    <message id="desktopTranslateSettingsHint">
        <source>Target language &amp; auto-translate</source>
        <translation>目標語言與自動翻譯</translation>
    </message>
    <message id="desktopAutoTranslate">
        <source>Auto-translate</source>
        <translation>自動翻譯</translation>
    </message>
    <message id="desktopTranslatePreviewNote">
        <source>The preview only shows what gets translated and into which language.</source>
        <translation>預覽僅顯示翻譯的內容與目標語言。</translation>
    </message>
    <message id="desktopTranslatePreviewSource">
        <source>Source: Please write the header as the customer name.</source>
        <translation>原文：請將標題寫為客戶姓名。</translation>
    </message>
    <message id="desktopTranslatePreviewTargetPrefix">
        <source>Translation: Please write the header as </source>
        <translation>譯文：請將標題寫為 </translation>
    </message>
    <message id="desktopBackToSettings">
        <source>Back to settings</source>
        <translation>返回設定</translation>
    </message>
    <message id="desktopDistributionSection">
        <source>Distribution</source>
        <translation>發行</translation>
    </message>
    <message id="desktopDistributionSameUi">
        <source>The desktop app uses the same interface as the mobile app</source>
        <translation>桌面版與行動版使用相同的介面</translation>
    </message>
    <message id="desktopDistributionUpdate">
        <source>Updates are installed by replacing the program files</source>
        <translation>以替換程式檔案的方式更新</translation>
    </message>
    <message id="desktopDistributionFiles">
        <source>The program and its data folder must stay together</source>
        <translation>程式與其 data 資料夾須放在一起</translation>
    </message>
    <message id="desktopDistributionDelete">
        <source>To uninstall, delete the program folder</source>
        <translation>解除安裝時刪除程式資料夾即可</translation>
    </message>
    <message id="desktopDistributionLinks">
        <source>Links open in your default browser</source>
        <translation>連結會在預設瀏覽器中開啟</translation>
    </message>
    <message id="desktopWebAdmin">
        <source>Web admin</source>
        <translation>網頁版管理後台</translation>
    </message>
    <message id="desktopHelpLink">
        <source>Help</source>
        <translation>說明</translation>
    </message>
    <message id="desktopInfoLink">
        <source>Informational link</source>
        <translation>資訊連結</translation>
    </message>
    <message id="desktopInfoLinkDialog">
        <source>Informational link, not an in-app purchase. This version does not open external sites.</source>
        <translation>這是資訊連結，並非應用程式內購買。此版本不會開啟外部網站。</translation>
    </message>
    <message id="desktopPrivacyShort">
        <source>Privacy</source>
        <translation>隱私權</translation>
    </message>
    <message id="desktopAboutShort">
        <source>About</source>
        <translation>關於</translation>
    </message>
    <message id="desktopSettingsBack">
        <source>Back to chats</source>
        <translation>返回對話</translation>
    </message>
    <message id="browserOpenFailed">
        <source>Could not open a browser. Please check your network or browser settings.</source>
        <translation>無法開啟瀏覽器，請檢查網路或瀏覽器設定。</translation>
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
        <translation>回覆建議</translation>
    </message>
    <message id="copilotLangPrefix">
        <source>Per customer language (%@lang)</source>
        <translation>依客戶語言（%@lang）</translation>
    </message>
    <message id="copilotAdopt">
        <source>Use suggestion</source>
        <translation>採用建議</translation>
    </message>
    <message id="onboardingSkip">
        <source>Skip</source>
        <translation>略過</translation>
    </message>
    <message id="onboardingTitle1">
        <source>All your chats in one place</source>
        <translation>所有對話，集中處理</translation>
    </message>
    <message id="onboardingDesc1">
        <source>Handle WhatsApp, LINE and website chats from a single inbox.</source>
        <translation>在同一個收件匣處理 WhatsApp、LINE 與網站聊天。</translation>
    </message>
    <message id="onboardingTitle2">
        <source>Talk in your customer&apos;s language</source>
        <translation>用客戶的語言溝通</translation>
    </message>
    <message id="onboardingDesc2">
        <source>Messages are translated automatically, and you can preview your reply before sending.</source>
        <translation>訊息自動翻譯，傳送前還能預覽回覆的譯文。</translation>
    </message>
    <message id="onboardingTitle3">
        <source>Let AI handle the rush</source>
        <translation>讓 AI 幫您接待</translation>
    </message>
    <message id="onboardingDesc3">
        <source>Turn on AI hosting to answer customers instantly, and take over whenever you want.</source>
        <translation>開啟 AI 託管即時回覆客戶，隨時都能接手。</translation>
    </message>
    <message id="onboardingStart">
        <source>Get started</source>
        <translation>開始使用</translation>
    </message>
    <message id="credential_store_waiting">
        <source>Waiting for the system keyring. If it asks for a password, answer it to continue.</source>
        <translation>正在等待系統金鑰圈。如果系統要求輸入密碼，請輸入後繼續。</translation>
    </message>
    <message id="live_reconnecting">
        <source>Reconnecting…</source>
        <translation>正在重新連線…</translation>
    </message>
</context>
</TS>
