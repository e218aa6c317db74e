<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en_US">
<context>
    <name></name>
    <message id="appName">
        <source>Log in to Korva</source>
        <translation>登录 Korva</translation>
    </message>
    <message id="login">
        <source>Login</source>
        <translation>登录</translation>
    </message>
    <message id="username">
        <source>Please input username</source>
        <translation>请输入用户名</translation>
    </message>
    <message id="password">
        <source>Please input password</source>
        <translation>请输入密码</translation>
    </message>
    <message id="capsLockOn">
        <source>Caps Lock is on</source>
        <translation>大写锁定已开启</translation>
    </message>
    <message id="showPassword">
        <source>Show password</source>
        <translation>显示密码</translation>
    </message>
    <message id="hidePassword">
        <source>Hide password</source>
        <translation>隐藏密码</translation>
    </message>
    <message id="loginFailed">
        <source>Login failed</source>
        <translation>登录失败</translation>
    </message>
    <message id="project_load_failed">
        <source>Could not load projects. Check your connection and try again</source>
        <translation>项目加载失败，请检查网络后重试</translation>
    </message>
    <message id="accountApplyInfo">
        <source>Account Application Info</source>
        <translation>账号申请说明</translation>
    </message>
    <message id="accountApplyDesc">
        <source>This app is for your company&apos;s internal staff only. Accounts are created by your company&apos;s administrators; please contact them to get one.</source>
        <translation>本应用仅供企业内部员工使用，账号由企业管理员创建。如需账号，请联系管理员。</translation>
    </message>
    <message id="enterpriseAppDesc">
        <source>Only for enterprise internal employees, accounts are created by enterprise administrators</source>
        <translation>仅限企业内部员工使用，账号由企业管理员创建</translation>
    </message>
    <message id="login_loading">
        <source>Logging in...</source>
        <translation>登录中...</translation>
    </message>
    <message id="logging_in">
        <source>Logging in...</source>
        <translation>登录中...</translation>
    </message>
    <message id="please_enter_credentials">
        <source>Please enter username and password</source>
        <translation>请输入账号和密码</translation>
    </message>
    <message id="invalid_credentials">
        <source>Invalid username or password</source>
        <translation>账号或密码错误</translation>
    </message>
    <message id="authentication_failed">
        <source>Incorrect account or password</source>
        <translation>账号或密码错误</translation>
    </message>
    <message id="invalid_email">
        <source>Please enter a valid email address</source>
        <translation>请输入有效的邮箱地址</translation>
    </message>
    <message id="password_too_short">
        <source>Password must be at least 8 characters</source>
        <translation>密码长度至少需要8位</translation>
    </message>
    <message id="im_token_unavailable">
        <source>IM service unavailable, some features may not work. Please try again later.</source>
        <translation>IM 服务暂不可用，部分功能可能受限，请稍后重试</translation>
    </message>
    <message id="user_disabled">
        <source>User account has been disabled</source>
        <translation>用户账号已被禁用</translation>
    </message>
    <message id="unknown_user">
        <source>Unknown User</source>
        <translation>未知用户</translation>
    </message>
    <message id="email_not_set">
        <source>Email not set</source>
        <translation>未设置邮箱</translation>
    </message>
    <message id="no_project_selected">
        <source>No project selected</source>
        <translation>未选择项目</translation>
    </message>
    <message id="no_active_project">
        <source>No active projects</source>
        <translation>没有激活的项目</translation>
    </message>
    <message id="no_project_data">
        <source>No project data available</source>
        <translation>暂无项目数据</translation>
    </message>
    <message id="projectSwitch">
        <source>Project Switch</source>
        <translation>切换项目</translation>
    </message>
    <message id="switch_project_hint">
        <source>Select the project you want to work in</source>
        <translation>请选择要进入的项目</translation>
    </message>
    <message id="confirm_switch_project">
        <source>Switch to project &quot;@projectName&quot;?</source>
        <translation>确定切换到项目 &quot;@projectName&quot; 吗？</translation>
    </message>
    <message id="confirm_logout">
        <source>Are you sure you want to log out?</source>
        <translation>确定要退出登录吗？</translation>
    </message>
    <message id="logout">
        <source>Logout</source>
        <translation>退出登录</translation>
    </message>
    <message id="relogin">
        <source>Log in again</source>
        <translation>重新登录</translation>
    </message>
    <message id="error301">
        <source>Your account has logged in on another device</source>
        <translation>您的账号已在其他设备登录</translation>
    </message>
    <message id="error301Desc">
        <source>Please log in again</source>
        <translation>请重新登录</translation>
    </message>
    <message id="unknownProject">
        <source>Unknown project</source>
        <translation>未知项目</translation>
    </message>
    <message id="unknownRole">
        <source>Unknown role</source>
        <translation>未知角色</translation>
    </message>
    <message id="appTagline">
        <source>Customer conversations, all in one place</source>
        <translation>一站式处理客户会话</translation>
    </message>
    <message id="inviteOnlyHint">
        <source>Korva is invitation only. Ask your administrator for an account.</source>
        <translation>Korva 采用邀请制，请向管理员申请账号。</translation>
    </message>
    <message id="emailLabel">
        <source>Email</source>
        <translation>邮箱</translation>
    </message>
    <message id="passwordLabel">
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message id="termsPrefix">
        <source>By logging in, you agree to the </source>
        <translation>登录即表示你同意</translation>
    </message>
    <message id="termsOfService">
        <source>Terms of Service</source>
        <translation>《服务条款》</translation>
    </message>
    <message id="and">
        <source> and </source>
        <translation>和</translation>
    </message>
    <message id="privacyPolicyShort">
        <source>Privacy Policy</source>
        <translation>《隐私政策》</translation>
    </message>
    <message id="accountLine">
        <source>Account: %@account · %@count project spaces</source>
        <translation>账号：%@account · %@count 个项目空间</translation>
    </message>
    <message id="accountLineSingular">
        <source>Account: %@account · 1 project space</source>
        <translation>账号：%@account · 1 个项目空间</translation>
    </message>
    <message id="networkError">
        <source>Network error, please try again later</source>
        <translation>网络错误，请稍后重试</translation>
    </message>
    <message id="network_timeout">
        <source>Request timed out, please try again</source>
        <translation>请求超时，请稍后重试</translation>
    </message>
    <message id="network_no_connection">
        <source>No network connection, please check your settings</source>
        <translation>网络连接失败，请检查网络设置</translation>
    </message>
    <message id="network_server_error">
        <source>Server error, please try again later</source>
        <translation>服务器错误，请稍后重试</translation>
    </message>
    <message id="network_cancelled">
        <source>Request cancelled</source>
        <translation>请求已取消</translation>
    </message>
    <message id="network_unknown">
        <source>Unknown network error</source>
        <translation>未知网络错误</translation>
    </message>
    <message id="error_device_conflict">
        <source>Your account has logged in on another device</source>
        <translation>您的账号已在其他设备登录</translation>
    </message>
    <message id="error_token_expired">
        <source>Session expired, please login again</source>
        <translation>登录已过期，请重新登录</translation>
    </message>
    <message id="error_forbidden">
        <source>Access denied</source>
        <translation>无权限访问</translation>
    </message>
    <message id="error_not_found">
        <source>Resource not found</source>
        <translation>资源不存在</translation>
    </message>
    <message id="error_server">
        <source>Server error, please try again later</source>
        <translation>服务器错误，请稍后重试</translation>
    </message>
    <message id="error_bad_request">
        <source>Invalid request parameters</source>
        <translation>请求参数错误</translation>
    </message>
    <message id="operation_failed">
        <source>Operation failed, please try again</source>
        <translation>操作失败，请稍后重试</translation>
    </message>
    <message id="contacts">
        <source>Contacts</source>
        <translation>联系人</translation>
    </message>
    <message id="profile">
        <source>Profile</source>
        <translation>个人资料</translation>
    </message>
    <message id="chat">
        <source>Chat</source>
        <translation>会话</translation>
    </message>
    <message id="settings">
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message id="send">
        <source>Send</source>
        <translation>发送</translation>
    </message>
    <message id="inputMessage">
        <source>Enter a message</source>
        <translation>输入消息</translation>
    </message>
    <message id="language">
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message id="privacyPolicy">
        <source>Privacy Policy</source>
        <translation>隐私政策</translation>
    </message>
    <message id="aboutUs">
        <source>About Us</source>
        <translation>关于我们</translation>
    </message>
    <message id="selectLanguage">
        <source>Select Language</source>
        <translation>选择语言</translation>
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
        <translation>我们仅收集提供客服会话功能所需的信息，例如你的账号信息和你处理的会话。你的数据将被安全存储，未经你的同意，不会与任何第三方共享。</translation>
    </message>
    <message id="aboutUsContent">
        <source>Korva Service v%@version%
Enterprise-level customer service chat app</source>
        <translation>Korva v%@version%
企业级客服服务对话APP</translation>
    </message>
    <message id="loading">
        <source>Loading...</source>
        <translation>加载中...</translation>
    </message>
    <message id="sending">
        <source>Sending...</source>
        <translation>发送中...</translation>
    </message>
    <message id="uploading">
        <source>Uploading...</source>
        <translation>上传中...</translation>
    </message>
    <message id="uploadFailed">
        <source>Upload failed</source>
        <translation>上传失败</translation>
    </message>
    <message id="confirm">
        <source>Confirm</source>
        <translation>确定</translation>
    </message>
    <message id="cancel">
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message id="save">
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message id="retry">
        <source>Retry</source>
        <translation>重试</translation>
    </message>
    <message id="unknown">
        <source>Unknown</source>
        <translation>未知</translation>
    </message>
    <message id="edit">
        <source>Edit</source>
        <translation>编辑</translation>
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
        <translation>暂无消息</translation>
    </message>
    <message id="loading_more">
        <source>Loading...</source>
        <translation>加载中...</translation>
    </message>
    <message id="no_more_messages">
        <source>No more messages</source>
        <translation>没有更多消息了</translation>
    </message>
    <message id="image_load_failed">
        <source>Image load failed</source>
        <translation>图片加载失败</translation>
    </message>
    <message id="audio_load_failed">
        <source>Audio load failed</source>
        <translation>音频加载失败</translation>
    </message>
    <message id="video_load_failed">
        <source>Video load failed</source>
        <translation>视频加载失败</translation>
    </message>
    <message id="media_close">
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message id="message_placeholder">
        <source>Type a message...</source>
        <translation>输入消息...</translation>
    </message>
    <message id="translate_mode_hint">
        <source>Translate mode: your message will be sent as-is; tap “Use” to send the translation</source>
        <translation>翻译模式：消息按原文发送；点击“使用”发送译文</translation>
    </message>
    <message id="send_failed">
        <source>Send failed</source>
        <translation>发送失败</translation>
    </message>
    <message id="send_failed_detail">
        <source>Error details</source>
        <translation>错误详情</translation>
    </message>
    <message id="msg_copy">
        <source>Copy</source>
        <translation>复制</translation>
    </message>
    <message id="msg_quote">
        <source>Quote</source>
        <translation>引用</translation>
    </message>
    <message id="msg_translate">
        <source>Translate</source>
        <translation>翻译</translation>
    </message>
    <message id="msg_copied">
        <source>Copied</source>
        <translation>已复制</translation>
    </message>
    <message id="translate">
        <source>Translation</source>
        <translation>翻译</translation>
    </message>
    <message id="translateTarget">
        <source>Translate to</source>
        <translation>翻译为</translation>
    </message>
    <message id="autoTranslate">
        <source>Auto-translate</source>
        <translation>自动翻译</translation>
    </message>
    <message id="translate_from">
        <source>Translated</source>
        <translation>已翻译</translation>
    </message>
    <message id="change_language">
        <source>Change Language</source>
        <translation>切换语言</translation>
    </message>
    <message id="media_image_label">
        <source>[Image]</source>
        <translation>[图片]</translation>
    </message>
    <message id="media_audio_label">
        <source>[Audio]</source>
        <translation>[语音]</translation>
    </message>
    <message id="media_video_label">
        <source>[Video]</source>
        <translation>[视频]</translation>
    </message>
    <message id="quote_not_found">
        <source>Original message unavailable</source>
        <translation>原消息已不可见</translation>
    </message>
    <message id="media_select">
        <source>Send Media</source>
        <translation>发送媒体文件</translation>
    </message>
    <message id="media_photo">
        <source>Photo</source>
        <translation>图片</translation>
    </message>
    <message id="media_video">
        <source>Video</source>
        <translation>视频</translation>
    </message>
    <message id="media_send_photo">
        <source>Send this photo?</source>
        <translation>发送这张图片？</translation>
    </message>
    <message id="media_send_video">
        <source>Send this video?</source>
        <translation>发送这个视频？</translation>
    </message>
    <message id="media_camera">
        <source>Camera</source>
        <translation>拍摄</translation>
    </message>
    <message id="realtime_translate">
        <source>Real-time translation</source>
        <translation>实时翻译</translation>
    </message>
    <message id="translating">
        <source>Translating...</source>
        <translation>翻译中...</translation>
    </message>
    <message id="select_translate_target">
        <source>Select target language</source>
        <translation>选择目标语言</translation>
    </message>
    <message id="use_translation">
        <source>Use</source>
        <translation>使用</translation>
    </message>
    <message id="waiting_input">
        <source>Waiting for input...</source>
        <translation>等待输入...</translation>
    </message>
    <message id="translateBadge">
        <source>TR</source>
        <translation>译</translation>
    </message>
    <message id="searchFeatureComingSoon">
        <source>Search is coming soon</source>
        <translation>搜索功能即将上线</translation>
    </message>
    <message id="currentOnline">
        <source>Online now</source>
        <translation>当前在线</translation>
    </message>
    <message id="currentOnlineShort">
        <source>Online</source>
        <translation>在线</translation>
    </message>
    <message id="ai_hosted">
        <source>AI hosted</source>
        <translation>AI 托管</translation>
    </message>
    <message id="conversation_active">
        <source>In conversation</source>
        <translation>正在对话中</translation>
    </message>
    <message id="aiHostBannerTitle">
        <source>AI is handling this chat</source>
        <translation>AI 正在接待</translation>
    </message>
    <message id="aiHostBannerDesc">
        <source>AI replies instantly within the 24h window. Take over anytime.</source>
        <translation>AI 会在 24 小时窗口内即时回复，你可以随时接管。</translation>
    </message>
    <message id="conversationActiveBannerDesc">
        <source>The conversation is active. Enable AI hosting anytime.</source>
        <translation>会话进行中，可随时开启 AI 托管。</translation>
    </message>
    <message id="aiHostWebOnlyDesc">
        <source>AI hosting can only be configured in the web console.</source>
        <translation>AI 托管仅支持在 Web 端配置。</translation>
    </message>
    <message id="aiHostGoToSettings">
        <source>Go to settings</source>
        <translation>去设置</translation>
    </message>
    <message id="takeOver">
        <source>Take over</source>
        <translation>接管</translation>
    </message>
    <message id="takenOverToast">
        <source>You are now handling this chat</source>
        <translation>已接管，现在由你接待</translation>
    </message>
    <message id="aiHostedStatusOn">
        <source>AI hosting on</source>
        <translation>AI 托管已开启</translation>
    </message>
    <message id="aiHostedStatusOff">
        <source>AI hosting off</source>
        <translation>AI 托管已关闭</translation>
    </message>
    <message id="aiHostNotReady">
        <source>AI hosting is unavailable. Ask your admin to configure conversation rules and the knowledge base first.</source>
        <translation>AI 托管暂不可用，请先联系管理员配置对话规则和知识库。</translation>
    </message>
    <message id="desktopAiHostSection">
        <source>AI hosting</source>
        <translation>AI 托管</translation>
    </message>
    <message id="desktopAiHostUnavailable">
        <source>Conversation details are incomplete. Reopen the conversation.</source>
        <translation>会话信息不完整，请重新打开会话</translation>
    </message>
    <message id="aiHostStatusLoadFailed">
        <source>Could not load AI hosting status</source>
        <translation>AI 托管状态获取失败</translation>
    </message>
    <message id="aiHostStatusRetryHint">
        <source>Retry to confirm this customer before switching</source>
        <translation>请重试；确认当前客户状态后才能切换</translation>
    </message>
    <message id="windowOpen">
        <source>24h window · %@hours h left</source>
        <translation>24h 窗口 · 剩余 %@hours 小时</translation>
    </message>
    <message id="windowExpiring">
        <source>24h window closing soon</source>
        <translation>24h 窗口即将关闭</translation>
    </message>
    <message id="windowClosed">
        <source>24h window closed</source>
        <translation>24h 窗口已关闭</translation>
    </message>
    <message id="windowExpiredSeparator">
        <source>24h service window closed at %@time</source>
        <translation>24 小时服务窗口已于 %@time 关闭</translation>
    </message>
    <message id="templateOnlyTitle">
        <source>Only template messages can be sent</source>
        <translation>仅可发送模板消息</translation>
    </message>
    <message id="templateOnlyDesc">
        <source>The 24h service window has closed. Send an approved template to restart the conversation.</source>
        <translation>24 小时服务窗口已关闭，请发送已审核通过的模板以重新发起会话。</translation>
    </message>
    <message id="selectTemplate">
        <source>Select template</source>
        <translation>选择模板</translation>
    </message>
    <message id="templatePickerTitle">
        <source>Message templates</source>
        <translation>消息模板</translation>
    </message>
    <message id="templatePickerSubtitle">
        <source>Only approved templates can be sent</source>
        <translation>仅可发送已审核通过的模板</translation>
    </message>
    <message id="templateWebEntry">
        <source>Manage templates on the web</source>
        <translation>在 Web 端管理模板</translation>
    </message>
    <message id="goToWeb">
        <source>Go to web</source>
        <translation>前往 Web 端</translation>
    </message>
    <message id="noTemplates">
        <source>No templates yet</source>
        <translation>暂无模板</translation>
    </message>
    <message id="noTemplatesHint">
        <source>Create templates and submit them for approval in the web console.</source>
        <translation>请在 Web 端创建模板并提交审核。</translation>
    </message>
    <message id="createTemplateOnWeb">
        <source>Create template on the web</source>
        <translation>去 Web 端创建模板</translation>
    </message>
    <message id="templateStatusApproved">
        <source>Approved</source>
        <translation>已通过</translation>
    </message>
    <message id="templateStatusPending">
        <source>Pending review</source>
        <translation>审核中</translation>
    </message>
    <message id="templateVarsTitle">
        <source>Fill in variables</source>
        <translation>填写变量</translation>
    </message>
    <message id="templateVarsSubtitle">
        <source>%@name · %@lang · APPROVED</source>
        <translation>%@name · %@lang · APPROVED</translation>
    </message>
    <message id="templateVarsNotice">
        <source>Variables are inserted into the template exactly as entered. Check them before sending.</source>
        <translation>变量将按填写内容原样填入模板，发送前请仔细核对。</translation>
    </message>
    <message id="templatePrevStep">
        <source>Back</source>
        <translation>上一步</translation>
    </message>
    <message id="templateSend">
        <source>Send template</source>
        <translation>发送模板</translation>
    </message>
    <message id="templateSentToast">
        <source>Template sent</source>
        <translation>模板已发送</translation>
    </message>
    <message id="templatePreviewLabel">
        <source>Preview</source>
        <translation>预览</translation>
    </message>
    <message id="desktopWaWindowClosedTitle">
        <source>WhatsApp 24-hour service window has expired</source>
        <translation>已超出 WhatsApp 24 小时客服窗口</translation>
    </message>
    <message id="desktopWaWindowClosedDesc">
        <source>Please send a template message from the web app.</source>
        <translation>请去web侧发送模版消息</translation>
    </message>
    <message id="desktopWindowChecking">
        <source>Checking sending availability</source>
        <translation>正在查询发送状态</translation>
    </message>
    <message id="desktopWindowUnknown">
        <source>Sending availability is unknown</source>
        <translation>发送状态未知</translation>
    </message>
    <message id="desktopWindowCheckFailed">
        <source>Could not check sending availability</source>
        <translation>发送状态查询失败</translation>
    </message>
    <message id="desktopWindowMissingData">
        <source>Conversation or phone details are missing. Complete the contact details, then check again.</source>
        <translation>缺少会话或号码信息，暂无法确认发送状态。请补全联系人信息后重新查询。</translation>
    </message>
    <message id="desktopWindowPausedDesc">
        <source>Free-form sending is not yet confirmed. Input is paused; your draft is kept.</source>
        <translation>暂无法确认可发送普通消息，输入已暂停；草稿保留。</translation>
    </message>
    <message id="desktopWindowRefresh">
        <source>Check sending availability again</source>
        <translation>重新查询发送状态</translation>
    </message>
    <message id="desktopConversationClosedTitle">
        <source>Conversation closed</source>
        <translation>会话已关闭</translation>
    </message>
    <message id="desktopConversationClosedDesc">
        <source>The server confirmed this conversation is closed. Free-form input is paused; your draft is kept. Check sending availability again.</source>
        <translation>服务端确认会话已关闭，普通输入已暂停；草稿保留。可重新查询发送状态。</translation>
    </message>
    <message id="searchConversation">
        <source>Search conversations</source>
        <translation>搜索会话</translation>
    </message>
    <message id="no_search_result">
        <source>No matching conversations</source>
        <translation>没有匹配的会话</translation>
    </message>
    <message id="selectAChat">
        <source>Select a chat</source>
        <translation>选择一个会话</translation>
    </message>
    <message id="contactInfo">
        <source>Contact info</source>
        <translation>联系人信息</translation>
    </message>
    <message id="archive">
        <source>Archive</source>
        <translation>归档</translation>
    </message>
    <message id="clearMessages">
        <source>Clear messages</source>
        <translation>清空消息</translation>
    </message>
    <message id="projectLabel">
        <source>Project</source>
        <translation>项目</translation>
    </message>
    <message id="channelTypeLabel">
        <source>Channel</source>
        <translation>渠道</translation>
    </message>
    <message id="escToClose">
        <source>Press Esc to close</source>
        <translation>按 Esc 关闭</translation>
    </message>
    <message id="tabChats">
        <source>Chats</source>
        <translation>会话</translation>
    </message>
    <message id="chipAll">
        <source>All</source>
        <translation>全部</translation>
    </message>
    <message id="chipPending">
        <source>Pending</source>
        <translation>待接入</translation>
    </message>
    <message id="chipConnected">
        <source>Connected</source>
        <translation>已接入</translation>
    </message>
    <message id="chipStarred">
        <source>Starred</source>
        <translation>已收藏</translation>
    </message>
    <message id="noConversations">
        <source>No chats yet</source>
        <translation>暂无会话</translation>
    </message>
    <message id="noConversationsHint">
        <source>New conversations will appear here.</source>
        <translation>新的会话将显示在这里。</translation>
    </message>
    <message id="viewMyChats">
        <source>View my chats</source>
        <translation>查看我的会话</translation>
    </message>
    <message id="chipEmptyPending">
        <source>No pending conversations</source>
        <translation>暂无待接入的会话</translation>
    </message>
    <message id="chipEmptyConnected">
        <source>No connected conversations</source>
        <translation>暂无已接入的会话</translation>
    </message>
    <message id="chipEmptyStarred">
        <source>No starred conversations</source>
        <translation>暂无收藏的会话</translation>
    </message>
    <message id="searchMatchCount">
        <source>%@count results</source>
        <translation>%@count 条匹配结果</translation>
    </message>
    <message id="searchNoResultHint">
        <source>Try a different name, phone number or keyword.</source>
        <translation>换个姓名、电话或关键词试试。</translation>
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
        <translation>待接入请求</translation>
    </message>
    <message id="myMessagePrefix">
        <source>Me: </source>
        <translation>我：</translation>
    </message>
    <message id="desktopEmptyListTitle">
        <source>Pick a project to start chatting</source>
        <translation>选择一个项目开始对话</translation>
    </message>
    <message id="desktopEmptyListDetail">
        <source>Once a project is selected, conversations appear in this column.</source>
        <translation>选择项目后，会话将显示在这一栏。</translation>
    </message>
    <message id="desktopEmptyChatTitle">
        <source>Select a conversation</source>
        <translation>选择一个会话</translation>
    </message>
    <message id="desktopEmptyChatDetail">
        <source>Open a contact in the middle column, then reply here.</source>
        <translation>在中间栏打开一个联系人，然后在这里回复。</translation>
    </message>
    <message id="desktopNoLeadIdTag">
        <source>No leadId</source>
        <translation>未关联线索</translation>
    </message>
    <message id="desktopMyConversations">
        <source>My chats</source>
        <translation>我的会话</translation>
    </message>
    <message id="desktopWaitingConversations">
        <source>Waiting</source>
        <translation>等待中</translation>
    </message>
    <message id="desktopRequestReadOnly">
        <source>This conversation is read-only</source>
        <translation>会话暂为只读</translation>
    </message>
    <message id="desktopRequestReadOnlyDesc">
        <source>Assign this conversation to your account on the web, then retry to refresh.</source>
        <translation>请先在 Web 端将会话接入你的账号，再点击重试刷新。</translation>
    </message>
    <message id="desktopMessagesLoadFailed">
        <source>Could not load messages</source>
        <translation>消息加载失败</translation>
    </message>
    <message id="desktopAssignedConversations">
        <source>Assigned</source>
        <translation>已分配</translation>
    </message>
    <message id="desktopFavoriteConversations">
        <source>Favorites</source>
        <translation>收藏</translation>
    </message>
    <message id="desktopRequestLoadFailed">
        <source>Could not load requests</source>
        <translation>请求列表加载失败</translation>
    </message>
    <message id="desktopFavoriteLoadFailed">
        <source>Could not load favorites</source>
        <translation>收藏列表加载失败</translation>
    </message>
    <message id="desktopListTooLarge">
        <source>This project has more conversations than the app can load at once. Ask your administrator to archive old conversations, then retry.</source>
        <translation>此项目的会话过多，应用无法一次加载。请联系管理员归档旧会话后重试。</translation>
    </message>
    <message id="desktopArchived">
        <source>Archived</source>
        <translation>已归档</translation>
    </message>
    <message id="desktopArchivedEmptyTitle">
        <source>No archived conversations</source>
        <translation>暂无已归档的会话</translation>
    </message>
    <message id="desktopArchivedEmptyDetail">
        <source>Archived conversations appear in this column. If the network just failed, tap “Archived” again to reload.</source>
        <translation>已归档的会话会显示在这一栏。如果刚才网络异常，请再次点击“已归档”重新加载。</translation>
    </message>
    <message id="desktopProjectSwitchedToast">
        <source>Project switched; the previous conversation was closed</source>
        <translation>已切换项目，之前的会话已关闭</translation>
    </message>
    <message id="desktopCurrentSessionKept">
        <source>Current conversation kept</source>
        <translation>当前会话已保留</translation>
    </message>
    <message id="desktopLocalSaveFailed">
        <source>Could not save data on this computer. Check the free disk space</source>
        <translation>无法在本机保存数据，请检查磁盘剩余空间</translation>
    </message>
    <message id="whatsappSupport">
        <source>WhatsApp Support</source>
        <translation>WhatsApp 客服</translation>
    </message>
    <message id="editContact">
        <source>Edit contact</source>
        <translation>编辑联系人</translation>
    </message>
    <message id="contactDetails">
        <source>Contact details</source>
        <translation>联系人详情</translation>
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
        <translation>联系人已保存</translation>
    </message>
    <message id="contactEditorClose">
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message id="contactEditUnavailable">
        <source>This contact cannot be edited yet</source>
        <translation>该联系人暂不支持编辑</translation>
    </message>
    <message id="no_contacts">
        <source>No contacts</source>
        <translation>没有联系人</translation>
    </message>
    <message id="contactPhone">
        <source>Phone</source>
        <translation>电话</translation>
    </message>
    <message id="repeatBuyer">
        <source>Repeat buyer</source>
        <translation>复购客户</translation>
    </message>
    <message id="tags">
        <source>Tags</source>
        <translation>标签</translation>
    </message>
    <message id="tagHighIntent">
        <source>High intent</source>
        <translation>高意向</translation>
    </message>
    <message id="tagEnglishClient">
        <source>English-speaking client</source>
        <translation>英文客户</translation>
    </message>
    <message id="publicProfile">
        <source>Public profile</source>
        <translation>公开资料</translation>
    </message>
    <message id="contactEmail">
        <source>Email</source>
        <translation>邮箱</translation>
    </message>
    <message id="contactChannel">
        <source>Channel</source>
        <translation>渠道</translation>
    </message>
    <message id="contactOwner">
        <source>Owner</source>
        <translation>负责人</translation>
    </message>
    <message id="contactAlias">
        <source>Alias</source>
        <translation>备注名</translation>
    </message>
    <message id="contactNotBound">
        <source>Not linked</source>
        <translation>未绑定</translation>
    </message>
    <message id="sendMessage">
        <source>Send message</source>
        <translation>发送消息</translation>
    </message>
    <message id="activeAt">
        <source>Active %@time</source>
        <translation>当前在线 · %@time 活跃</translation>
    </message>
    <message id="searchContacts">
        <source>Search contacts (name / phone / channel)</source>
        <translation>搜索联系人（姓名 / 电话 / 渠道）</translation>
    </message>
    <message id="followupTodos">
        <source>Follow-up todos</source>
        <translation>跟进待办</translation>
    </message>
    <message id="followupLocalOnly">
        <source>Saved on this device only</source>
        <translation>仅保存在本设备</translation>
    </message>
    <message id="followupTodo1">
        <source>Send first follow-up message</source>
        <translation>发送首条跟进消息</translation>
    </message>
    <message id="followupTodo2">
        <source>Confirm needs &amp; budget</source>
        <translation>确认需求和预算</translation>
    </message>
    <message id="followupTodo3">
        <source>Send product materials</source>
        <translation>发送产品资料</translation>
    </message>
    <message id="followupTodo4">
        <source>Schedule next follow-up</source>
        <translation>安排下次跟进</translation>
    </message>
    <message id="followupStageTitle">
        <source>Follow-up stage</source>
        <translation>跟进阶段</translation>
    </message>
    <message id="followupStageInquiry">
        <source>Inquiry</source>
        <translation>咨询</translation>
    </message>
    <message id="followupStageTrial">
        <source>Trial</source>
        <translation>试用</translation>
    </message>
    <message id="followupStageQuote">
        <source>Quote</source>
        <translation>报价</translation>
    </message>
    <message id="followupStageDeal">
        <source>Deal</source>
        <translation>成交</translation>
    </message>
    <message id="goToChat">
        <source>Open chat</source>
        <translation>打开会话</translation>
    </message>
    <message id="noContactsHint">
        <source>No contacts yet</source>
        <translation>暂无联系人</translation>
    </message>
    <message id="contactInfoSection">
        <source>Contact details</source>
        <translation>联系方式</translation>
    </message>
    <message id="desktopReadonlyContactNote">
        <source>No leadId, read-only. Adding contacts is not supported.</source>
        <translation>未关联线索，仅可查看。暂不支持新增联系人。</translation>
    </message>
    <message id="workTimeStatus">
        <source>Work status</source>
        <translation>工作状态</translation>
    </message>
    <message id="newMessageNotify">
        <source>New message notifications</source>
        <translation>新消息通知</translation>
    </message>
    <message id="projectSpace">
        <source>Project space</source>
        <translation>项目空间</translation>
    </message>
    <message id="translateTargetLang">
        <source>Translation target language</source>
        <translation>翻译目标语言</translation>
    </message>
    <message id="autoTranslateDesc">
        <source>Automatically translate incoming customer messages</source>
        <translation>自动翻译客户发来的消息</translation>
    </message>
    <message id="liveTranslate">
        <source>Live translation</source>
        <translation>实时翻译预览</translation>
    </message>
    <message id="liveTranslateDesc">
        <source>Preview the translation of your reply while you type</source>
        <translation>输入时实时预览回复的译文</translation>
    </message>
    <message id="goToWebManagement">
        <source>Web management</source>
        <translation>Web 端管理</translation>
    </message>
    <message id="goToWebManagementValue">
        <source>Open the web console</source>
        <translation>前往 Web 管理后台</translation>
    </message>
    <message id="helpFeedback">
        <source>Help &amp; feedback</source>
        <translation>帮助与反馈</translation>
    </message>
    <message id="versionInvitation">
        <source>Korva Mobile v%@version (build %@build) · Invitation only</source>
        <translation>Korva Mobile v%@version (build %@build) · 受邀制版本</translation>
    </message>
    <message id="translateTargetPickerTitle">
        <source>Translation target language</source>
        <translation>翻译目标语言</translation>
    </message>
    <message id="translateTargetPickerSubtitle">
        <source>Messages will be translated into the selected language</source>
        <translation>消息将被翻译为所选语言</translation>
    </message>
    <message id="desktopAccountSection">
        <source>Account</source>
        <translation>账号</translation>
    </message>
    <message id="desktopAccountActionsSection">
        <source>Account actions</source>
        <translation>账号操作</translation>
    </message>
    <message id="desktopVersionLabel">
        <source>Version</source>
        <translation>版本</translation>
    </message>
    <message id="desktopProjectSection">
        <source>Project</source>
        <translation>项目</translation>
    </message>
    <message id="desktopPopoverClose">
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message id="desktopChatPageBack">
        <source>Back</source>
        <translation>返回</translation>
    </message>
    <message id="desktopCurrentProject">
        <source>Current project</source>
        <translation>当前项目</translation>
    </message>
    <message id="desktopUiLanguageSection">
        <source>Interface language</source>
        <translation>界面语言</translation>
    </message>
    <message id="desktopTranslateSettings">
        <source>Translation settings</source>
        <translation>翻译设置</translation>
    </message>
    <message id="desktopTranslateSettingsHint">
        <source>Target language &amp; auto-translate</source>
        <translation>目标语言与自动翻译</translation>
    </message>
    <message id="desktopAutoTranslate">
        <source>Auto-translate</source>
        <translation>自动翻译</translation>
    </message>
    <message id="desktopTranslatePreviewNote">
        <source>The preview only shows what gets translated and into which language.</source>
        <translation>预览仅展示翻译的内容及目标语言。</translation>
    </message>
    <message id="desktopTranslatePreviewSource">
        <source>Source: Please write the header as the customer name.</source>
        <translation>原文：请将标题写为客户姓名。</translation>
    </message>
    <message id="desktopTranslatePreviewTargetPrefix">
        <source>Translation: Please write the header as </source>
        <translation>译文：请将标题写为 </translation>
    </message>
    <message id="desktopBackToSettings">
        <source>Back to settings</source>
        <translation>返回设置</translation>
    </message>
    <message id="desktopDistributionSection">
        <source>Distribution</source>
        <translation>分发</translation>
    </message>
    <message id="desktopDistributionSameUi">
        <source>The desktop app uses the same interface as the mobile app</source>
        <translation>桌面端与移动端使用相同的界面</translation>
    </message>
    <message id="desktopDistributionUpdate">
        <source>Updates are installed by replacing the program files</source>
        <translation>通过替换程序文件完成更新</translation>
    </message>
    <message id="desktopDistributionFiles">
        <source>The program and its data folder must stay together</source>
        <translation>程序与其 data 文件夹需放在一起</translation>
    </message>
    <message id="desktopDistributionDelete">
        <source>To uninstall, delete the program folder</source>
        <translation>卸载时删除程序文件夹即可</translation>
    </message>
    <message id="desktopDistributionLinks">
        <source>Links open in your default browser</source>
        <translation>链接将在默认浏览器中打开</translation>
    </message>
    <message id="desktopWebAdmin">
        <source>Web admin</source>
        <translation>Web 管理后台</translation>
    </message>
    <message id="desktopHelpLink">
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message id="desktopInfoLink">
        <source>Informational link</source>
        <translation>信息链接</translation>
    </message>
    <message id="desktopInfoLinkDialog">
        <source>Informational link, not an in-app purchase. This version does not open external sites.</source>
        <translation>这是信息链接，并非应用内购买。此版本不会打开外部网站。</translation>
    </message>
    <message id="desktopPrivacyShort">
        <source>Privacy</source>
        <translation>隐私</translation>
    </message>
    <message id="desktopAboutShort">
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message id="desktopSettingsBack">
        <source>Back to chats</source>
        <translation>返回会话</translation>
    </message>
    <message id="browserOpenFailed">
        <source>Could not open a browser. Please check your network or browser settings.</source>
        <translation>无法打开浏览器，请检查网络或浏览器设置。</translation>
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
        <translation>回复建议</translation>
    </message>
    <message id="copilotLangPrefix">
        <source>Per customer language (%@lang)</source>
        <translation>按客户语言（%@lang）</translation>
    </message>
    <message id="copilotAdopt">
        <source>Use suggestion</source>
        <translation>采用建议</translation>
    </message>
    <message id="onboardingSkip">
        <source>Skip</source>
        <translation>跳过</translation>
    </message>
    <message id="onboardingTitle1">
        <source>All your chats in one place</source>
        <translation>所有会话，集中处理</translation>
    </message>
    <message id="onboardingDesc1">
        <source>Handle WhatsApp, LINE and website chats from a single inbox.</source>
        <translation>在同一个收件箱中处理 WhatsApp、LINE 和网站聊天。</translation>
    </message>
    <message id="onboardingTitle2">
        <source>Talk in your customer&apos;s language</source>
        <translation>用客户的语言沟通</translation>
    </message>
    <message id="onboardingDesc2">
        <source>Messages are translated automatically, and you can preview your reply before sending.</source>
        <translation>消息自动翻译，发送前还可预览回复的译文。</translation>
    </message>
    <message id="onboardingTitle3">
        <source>Let AI handle the rush</source>
        <translation>让 AI 帮你接待</translation>
    </message>
    <message id="onboardingDesc3">
        <source>Turn on AI hosting to answer customers instantly, and take over whenever you want.</source>
        <translation>开启 AI 托管即时回复客户，随时可以接管。</translation>
    </message>
    <message id="onboardingStart">
        <source>Get started</source>
        <translation>开始使用</translation>
    </message>
    <message id="credential_store_waiting">
        <source>Waiting for the system keyring. If it asks for a password, answer it to continue.</source>
        <translation>正在等待系统密钥环。如果系统要求输入密码，请输入后继续。</translation>
    </message>
    <message id="live_reconnecting">
        <source>Reconnecting…</source>
        <translation>正在重新连接…</translation>
    </message>
</context>
</TS>
