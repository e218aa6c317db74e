/*
 * Checks the text tables of the five locales against key lists and texts kept here, then the way a
 * text is looked up and its parameters are filled. kKeys is the measure: expectedKeys() hands it
 * to the tests that walk through all texts, so a new key has to be entered there and the count 339
 * raised with it. text() reads one table directly, without the fall-back of tr(), and so shows
 * what that table really holds. The last two tests go through tr(), which depends on the current
 * tag; that tag is shared state, and CurrentTagGuard sets it to en_US afterwards.
 */
#include "l10n/app_fonts.h"
#include "l10n/app_translations.h"
#include "support/qt_printers.h"

#include <QFont>
#include <QFontMetricsF>

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <iterator>

#include <ostream>

using namespace korva;

namespace {

// One key with the exact text it must have in en_US and in zh_CN. The texts are read as UTF-8 but
// the key as Latin-1, so keys are expected to be plain ASCII.
struct GivenText {
    const char* key;
    const char* en;
    const char* zh;
};

// Every key of the table, grouped as the screens use them.
const char* const kKeys[] = {
    // Sign-in, account and projects
    "appName",
    "login",
    "username",
    "password",
    "loginFailed",
    "capsLockOn",
    "showPassword",
    "hidePassword",
    "project_load_failed",
    "accountApplyInfo",
    "accountApplyDesc",
    "enterpriseAppDesc",
    "login_loading",
    "logging_in",
    "please_enter_credentials",
    "invalid_credentials",
    "authentication_failed",
    "invalid_email",
    "password_too_short",
    "im_token_unavailable",
    "user_disabled",
    "unknown_user",
    "email_not_set",
    "no_project_selected",
    "no_active_project",
    "no_project_data",
    "projectSwitch",
    "switch_project_hint",
    "confirm_switch_project",
    "confirm_logout",
    "logout",
    "relogin",
    "error301",
    "error301Desc",
    "unknownProject",
    "unknownRole",
    "appTagline",
    "inviteOnlyHint",
    "emailLabel",
    "passwordLabel",
    "termsPrefix",
    "termsOfService",
    "and",
    "privacyPolicyShort",
    "accountLine",
    "accountLineSingular",
    // Network and server errors
    "networkError",
    "network_timeout",
    "network_no_connection",
    "network_server_error",
    "network_cancelled",
    "network_unknown",
    "error_device_conflict",
    "error_token_expired",
    "error_forbidden",
    "error_not_found",
    "error_server",
    "error_bad_request",
    "operation_failed",
    // General words, states and dates
    "contacts",
    "profile",
    "chat",
    "settings",
    "send",
    "inputMessage",
    "language",
    "privacyPolicy",
    "aboutUs",
    "selectLanguage",
    "chinese",
    "english",
    "privacyPolicyContent",
    "aboutUsContent",
    "loading",
    "sending",
    "uploading",
    "uploadFailed",
    "confirm",
    "cancel",
    "save",
    "retry",
    "unknown",
    "edit",
    "next",
    "today",
    "yesterday",
    "monday",
    "tuesday",
    "wednesday",
    "thursday",
    "friday",
    "saturday",
    "sunday",
    "monthShort1",
    "monthShort2",
    "monthShort3",
    "monthShort4",
    "monthShort5",
    "monthShort6",
    "monthShort7",
    "monthShort8",
    "monthShort9",
    "monthShort10",
    "monthShort11",
    "monthShort12",
    // Chat view, messages and translation
    "no_messages",
    "loading_more",
    "no_more_messages",
    "image_load_failed",
    "audio_load_failed",
    "video_load_failed",
    "media_close",
    "message_placeholder",
    "translate_mode_hint",
    "send_failed",
    "send_failed_detail",
    "msg_copy",
    "msg_quote",
    "msg_translate",
    "msg_copied",
    "translate",
    "translateTarget",
    "autoTranslate",
    "translate_from",
    "change_language",
    "media_image_label",
    "media_audio_label",
    "media_video_label",
    "quote_not_found",
    "media_select",
    "media_photo",
    "media_video",
    "media_send_photo",
    "media_send_video",
    "media_camera",
    "realtime_translate",
    "translating",
    "select_translate_target",
    "use_translation",
    "waiting_input",
    "translateBadge",
    "searchFeatureComingSoon",
    "currentOnline",
    "currentOnlineShort",
    // AI hosting
    "ai_hosted",
    "conversation_active",
    "aiHostBannerTitle",
    "aiHostBannerDesc",
    "conversationActiveBannerDesc",
    "aiHostWebOnlyDesc",
    "aiHostGoToSettings",
    "takeOver",
    "takenOverToast",
    "aiHostedStatusOn",
    "aiHostedStatusOff",
    "aiHostNotReady",
    "desktopAiHostSection",
    "desktopAiHostUnavailable",
    "aiHostStatusLoadFailed",
    "aiHostStatusRetryHint",
    // Reply window and templates
    "windowOpen",
    "windowExpiring",
    "windowClosed",
    "windowExpiredSeparator",
    "templateOnlyTitle",
    "templateOnlyDesc",
    "selectTemplate",
    "templatePickerTitle",
    "templatePickerSubtitle",
    "templateWebEntry",
    "goToWeb",
    "noTemplates",
    "noTemplatesHint",
    "createTemplateOnWeb",
    "templateStatusApproved",
    "templateStatusPending",
    "templateVarsTitle",
    "templateVarsSubtitle",
    "templateVarsNotice",
    "templatePrevStep",
    "templateSend",
    "templateSentToast",
    "templatePreviewLabel",
    "desktopWaWindowClosedTitle",
    "desktopWaWindowClosedDesc",
    "desktopWindowChecking",
    "desktopWindowUnknown",
    "desktopWindowCheckFailed",
    "desktopWindowMissingData",
    "desktopWindowPausedDesc",
    "desktopWindowRefresh",
    "desktopConversationClosedTitle",
    "desktopConversationClosedDesc",
    // Conversation list and main window
    "searchConversation",
    "no_search_result",
    "selectAChat",
    "contactInfo",
    "archive",
    "clearMessages",
    "projectLabel",
    "channelTypeLabel",
    "escToClose",
    "tabChats",
    "chipAll",
    "chipPending",
    "chipConnected",
    "chipStarred",
    "noConversations",
    "noConversationsHint",
    "viewMyChats",
    "chipEmptyPending",
    "chipEmptyConnected",
    "chipEmptyStarred",
    "searchMatchCount",
    "searchNoResultHint",
    "starredToast",
    "unstarredToast",
    "pendingStackTitle",
    "myMessagePrefix",
    "desktopEmptyListTitle",
    "desktopEmptyListDetail",
    "desktopEmptyChatTitle",
    "desktopEmptyChatDetail",
    "desktopNoLeadIdTag",
    "desktopMyConversations",
    "desktopWaitingConversations",
    "desktopRequestReadOnly",
    "desktopRequestReadOnlyDesc",
    "desktopMessagesLoadFailed",
    "desktopAssignedConversations",
    "desktopFavoriteConversations",
    "desktopRequestLoadFailed",
    "desktopFavoriteLoadFailed",
    "desktopListTooLarge",
    "desktopArchived",
    "desktopArchivedEmptyTitle",
    "desktopArchivedEmptyDetail",
    "desktopProjectSwitchedToast",
    "desktopCurrentSessionKept",
    "desktopLocalSaveFailed",
    "whatsappSupport",
    // Contacts and follow-ups
    "editContact",
    "contactDetails",
    "contactName",
    "contactCompany",
    "contactAddress",
    "contactSaved",
    "contactEditorClose",
    "contactEditUnavailable",
    "no_contacts",
    "contactPhone",
    "repeatBuyer",
    "tags",
    "tagHighIntent",
    "tagEnglishClient",
    "publicProfile",
    "contactEmail",
    "contactChannel",
    "contactOwner",
    "contactAlias",
    "contactNotBound",
    "sendMessage",
    "activeAt",
    "searchContacts",
    "followupTodos",
    "followupLocalOnly",
    "followupTodo1",
    "followupTodo2",
    "followupTodo3",
    "followupTodo4",
    "followupStageTitle",
    "followupStageInquiry",
    "followupStageTrial",
    "followupStageQuote",
    "followupStageDeal",
    "goToChat",
    "noContactsHint",
    "contactInfoSection",
    "desktopReadonlyContactNote",
    // Profile and settings
    "workTimeStatus",
    "newMessageNotify",
    "projectSpace",
    "translateTargetLang",
    "autoTranslateDesc",
    "liveTranslate",
    "liveTranslateDesc",
    "goToWebManagement",
    "goToWebManagementValue",
    "helpFeedback",
    "versionInvitation",
    "translateTargetPickerTitle",
    "translateTargetPickerSubtitle",
    "desktopAccountSection",
    "desktopAccountActionsSection",
    "desktopVersionLabel",
    "desktopProjectSection",
    "desktopPopoverClose",
    "desktopChatPageBack",
    "desktopCurrentProject",
    "desktopUiLanguageSection",
    "desktopTranslateSettings",
    "desktopTranslateSettingsHint",
    "desktopAutoTranslate",
    "desktopTranslatePreviewNote",
    "desktopTranslatePreviewSource",
    "desktopTranslatePreviewTargetPrefix",
    "desktopBackToSettings",
    "desktopDistributionSection",
    "desktopDistributionSameUi",
    "desktopDistributionUpdate",
    "desktopDistributionFiles",
    "desktopDistributionDelete",
    "desktopDistributionLinks",
    "desktopWebAdmin",
    "desktopHelpLink",
    "desktopInfoLink",
    "desktopInfoLinkDialog",
    "desktopPrivacyShort",
    "desktopAboutShort",
    "desktopSettingsBack",
    "browserOpenFailed",
    "languageZhHans",
    "languageZhHant",
    "languageEnglish",
    "languageFrench",
    "languageSpanish",
    // Assistant suggestions and onboarding
    "copilotTitle",
    "copilotLangPrefix",
    "copilotAdopt",
    "onboardingSkip",
    "onboardingTitle1",
    "onboardingDesc1",
    "onboardingTitle2",
    "onboardingDesc2",
    "onboardingTitle3",
    "onboardingDesc3",
    "onboardingStart",
    "credential_store_waiting",
    "live_reconnecting",
};

// Texts fixed in English and Simplified Chinese.
const GivenText kGiven[] = {
    {"loginFailed", "Login failed", "登录失败"},
    {"live_reconnecting", "Reconnecting…", "正在重新连接…"},
    {"networkError", "Network error, please try again later", "网络错误，请稍后重试"},
    {"project_load_failed", "Could not load projects. Check your connection and try again",
     "项目加载失败，请检查网络后重试"},
    {"network_timeout", "Request timed out, please try again", "请求超时，请稍后重试"},
    {"network_no_connection", "No network connection, please check your settings",
     "网络连接失败，请检查网络设置"},
    {"network_server_error", "Server error, please try again later", "服务器错误，请稍后重试"},
    {"network_cancelled", "Request cancelled", "请求已取消"},
    {"network_unknown", "Unknown network error", "未知网络错误"},
    {"error_device_conflict", "Your account has logged in on another device", "您的账号已在其他设备登录"},
    {"error_token_expired", "Session expired, please login again", "登录已过期，请重新登录"},
    {"error_forbidden", "Access denied", "无权限访问"},
    {"error_not_found", "Resource not found", "资源不存在"},
    {"error_server", "Server error, please try again later", "服务器错误，请稍后重试"},
    {"error_bad_request", "Invalid request parameters", "请求参数错误"},
    {"user_disabled", "User account has been disabled", "用户账号已被禁用"},
    {"authentication_failed", "Incorrect account or password", "账号或密码错误"},
    {"invalid_credentials", "Invalid username or password", "账号或密码错误"},
    {"invalid_email", "Please enter a valid email address", "请输入有效的邮箱地址"},
    {"password_too_short", "Password must be at least 8 characters", "密码长度至少需要8位"},
    {"please_enter_credentials", "Please enter username and password", "请输入账号和密码"},
    {"im_token_unavailable", "IM service unavailable, some features may not work. Please try again later.",
     "IM 服务暂不可用，部分功能可能受限，请稍后重试"},
    {"operation_failed", "Operation failed, please try again", "操作失败，请稍后重试"},
    {"image_load_failed", "Image load failed", "图片加载失败"},
    {"audio_load_failed", "Audio load failed", "音频加载失败"},
    {"video_load_failed", "Video load failed", "视频加载失败"},
    {"media_close", "Close", "关闭"},
    {"send_failed", "Send failed", "发送失败"},
    {"send_failed_detail", "Error details", "错误详情"},
    {"quote_not_found", "Original message unavailable", "原消息已不可见"},
    {"browserOpenFailed", "Could not open a browser. Please check your network or browser settings.",
     "无法打开浏览器，请检查网络或浏览器设置。"},
    {"aiHostNotReady",
     "AI hosting is unavailable. Ask your admin to configure conversation rules and the knowledge base "
     "first.",
     "AI 托管暂不可用，请先联系管理员配置对话规则和知识库。"},
    {"aiHostStatusLoadFailed", "Could not load AI hosting status", "AI 托管状态获取失败"},
    {"aiHostStatusRetryHint", "Retry to confirm this customer before switching",
     "请重试；确认当前客户状态后才能切换"},
    {"desktopAiHostUnavailable", "Conversation details are incomplete. Reopen the conversation.",
     "会话信息不完整，请重新打开会话"},
    {"desktopMessagesLoadFailed", "Could not load messages", "消息加载失败"},
    {"desktopRequestLoadFailed", "Could not load requests", "请求列表加载失败"},
    {"desktopFavoriteLoadFailed", "Could not load favorites", "收藏列表加载失败"},
    {"contactEditUnavailable", "This contact cannot be edited yet", "该联系人暂不支持编辑"},
    {"error301", "Your account has logged in on another device", "您的账号已在其他设备登录"},
    {"error301Desc", "Please log in again", "请重新登录"},
    {"loading", "Loading...", "加载中..."},
    {"login_loading", "Logging in...", "登录中..."},
    {"logging_in", "Logging in...", "登录中..."},
    {"sending", "Sending...", "发送中..."},
    {"uploading", "Uploading...", "上传中..."},
    {"uploadFailed", "Upload failed", "上传失败"},
    {"loading_more", "Loading...", "加载中..."},
    {"translating", "Translating...", "翻译中..."},
    {"waiting_input", "Waiting for input...", "等待输入..."},
    {"logout", "Logout", "退出登录"},
    {"no_project_selected", "No project selected", "未选择项目"},
    {"no_active_project", "No active projects", "没有激活的项目"},
    {"no_project_data", "No project data available", "暂无项目数据"},
    {"no_messages", "No messages yet", "暂无消息"},
    {"no_more_messages", "No more messages", "没有更多消息了"},
    {"desktopWindowChecking", "Checking sending availability", "正在查询发送状态"},
    {"desktopWindowUnknown", "Sending availability is unknown", "发送状态未知"},
    {"desktopWindowCheckFailed", "Could not check sending availability", "发送状态查询失败"},
    {"desktopWindowMissingData",
     "Conversation or phone details are missing. Complete the contact details, then check again.",
     "缺少会话或号码信息，暂无法确认发送状态。请补全联系人信息后重新查询。"},
    {"desktopWindowPausedDesc",
     "Free-form sending is not yet confirmed. Input is paused; your draft is kept.",
     "暂无法确认可发送普通消息，输入已暂停；草稿保留。"},
    {"desktopWindowRefresh", "Check sending availability again", "重新查询发送状态"},
    {"desktopRequestReadOnly", "This conversation is read-only", "会话暂为只读"},
    {"desktopRequestReadOnlyDesc",
     "Assign this conversation to your account on the web, then retry to refresh.",
     "请先在 Web 端将会话接入你的账号，再点击重试刷新。"},
    {"desktopWaWindowClosedTitle", "WhatsApp 24-hour service window has expired",
     "已超出 WhatsApp 24 小时客服窗口"},
    {"desktopWaWindowClosedDesc", "Please send a template message from the web app.",
     "请去web侧发送模版消息"},
    {"desktopConversationClosedTitle", "Conversation closed", "会话已关闭"},
    {"desktopConversationClosedDesc",
     "The server confirmed this conversation is closed. Free-form input is paused; your draft is kept. Check "
     "sending availability again.",
     "服务端确认会话已关闭，普通输入已暂停；草稿保留。可重新查询发送状态。"},
    {"ai_hosted", "AI hosted", "AI 托管"},
    {"conversation_active", "In conversation", "正在对话中"},
    {"confirm_logout", "Are you sure you want to log out?", "确定要退出登录吗？"},
    {"contactSaved", "Contact saved", "联系人已保存"},
    {"msg_copied", "Copied", "已复制"},
    {"desktopProjectSwitchedToast", "Project switched; the previous conversation was closed",
     "已切换项目，之前的会话已关闭"},
    {"takenOverToast", "You are now handling this chat", "已接管，现在由你接待"},
    {"templateSentToast", "Template sent", "模板已发送"},
    {"starredToast", "★ Starred %@name", "已收藏 %@name"},
    {"unstarredToast", "Unstarred %@name", "已取消收藏 %@name"},
    {"aboutUsContent", "Korva Service v%@version%\nEnterprise-level customer service chat app",
     "Korva v%@version%\n企业级客服服务对话APP"},
    {"accountLine", "Account: %@account · %@count project spaces", "账号：%@account · %@count 个项目空间"},
    {"accountLineSingular", "Account: %@account · 1 project space", "账号：%@account · 1 个项目空间"},
    {"searchMatchCount", "%@count results", "%@count 条匹配结果"},
    {"windowOpen", "24h window · %@hours h left", "24h 窗口 · 剩余 %@hours 小时"},
    {"windowExpiredSeparator", "24h service window closed at %@time", "24 小时服务窗口已于 %@time 关闭"},
    {"templateVarsSubtitle", "%@name · %@lang · APPROVED", "%@name · %@lang · APPROVED"},
    {"activeAt", "Active %@time", "当前在线 · %@time 活跃"},
    {"versionInvitation", "Korva Mobile v%@version (build %@build) · Invitation only",
     "Korva Mobile v%@version (build %@build) · 受邀制版本"},
    {"copilotLangPrefix", "Per customer language (%@lang)", "按客户语言（%@lang）"},
    {"confirm_switch_project", "Switch to project \"@projectName\"?", "确定切换到项目 \"@projectName\" 吗？"},
};

// Texts that rightly read the same as in English: native language names and words that
// are spelt alike.
const QSet<QPair<QString, QString>> kSameAsEnglish = {
    {"fr_FR", "contacts"},
    {"fr_FR", "media_image_label"},
    {"fr_FR", "desktopVersionLabel"},
};
// Goes position by position with kLanguageNames: a language added here needs its name at the same
// place there, since the loop over both counts by this list alone.
const QStringList kLanguageNameKeys = {"languageZhHans", "languageZhHant", "languageEnglish",
                                       "languageFrench", "languageSpanish"};
// Each language is named in itself, and the same five names must stand in every table: en_US too
// has "Français", not "French".
const QStringList kLanguageNames = {"简体中文", "繁體中文", "English", "Français", "Español"};

// Keeps the order and any repeated entry of kKeys, so the size checks of the first test can notice
// a key listed twice.
QStringList expectedKeys() {
    QStringList keys;
    for (const char* key : kKeys)
        keys.append(QString::fromLatin1(key));
    return keys;
}

// Reads one table without a fall-back. An absent key gives "<missing>", which fails a comparison
// with a fixed text but also differs from the English one, so it would pass as translated. Absence
// itself is caught by the first test, which calls lookup() directly.
QString text(const QString& tag, const QString& key) {
    return AppTranslations::lookup(tag, key).value_or(QStringLiteral("<missing>"));
}

// Resets the current tag when a test ends, also when a failed ASSERT leaves it early. It sets
// en_US whatever was set before and does not remember the earlier tag.
class CurrentTagGuard {
public:
    ~CurrentTagGuard() { AppTranslations::setCurrentTag(QStringLiteral("en_US")); }
};

} // namespace

// The five tables hold exactly the same 339 keys; none is missing, doubled or extra.
TEST(AppTranslations, EveryLocaleHoldsExactlyTheKeysOfTheTable) {
    const QStringList expected = expectedKeys();
    // The list is checked before it serves as the measure. One key too many, entered twice, gives
    // 340 here; entered twice in place of another key it gives 339 here but only 338 in the set
    // below.
    ASSERT_EQ(expected.size(), 339);
    ASSERT_EQ(QSet<QString>(expected.begin(), expected.end()).size(), 339);
    // Compared as a list, so the order of the tags counts as well as which tags there are.
    ASSERT_EQ(AppTranslations::tags(), (QStringList{"zh_CN", "zh_TW", "en_US", "fr_FR", "es_ES"}));
    for (const QString& tag : AppTranslations::tags()) {
        // Adds the tag to each failure message of this round, as most of the checks below name
        // only the key.
        SCOPED_TRACE(tag.toStdString());
        const QStringList keys = AppTranslations::keys(tag);
        // Counted on the list, because the set built next would hide a key that the table holds
        // twice.
        EXPECT_EQ(keys.size(), 339);
        const QSet<QString> got(keys.begin(), keys.end());
        const QSet<QString> want(expected.begin(), expected.end());
        // The two differences name the keys, which a bare count could not do: a misspelt key shows
        // up once as missing and once as extra, while the count stays 339.
        for (const QString& missing : want - got)
            ADD_FAILURE() << "missing key " << missing.toStdString();
        for (const QString& extra : got - want)
            ADD_FAILURE() << "extra key " << extra.toStdString();
        for (const QString& key : expected) {
            const auto value = AppTranslations::lookup(tag, key);
            // Has to be an ASSERT, as the next checks read through value, which must not be empty
            // then. A failure leaves the whole test, so the locales after this one are not looked
            // at.
            ASSERT_TRUE(value.has_value()) << key.toStdString();
            EXPECT_FALSE(value->trimmed().isEmpty()) << key.toStdString();
            // tr() answers with the key when it finds no text, so a text equal to its key could
            // not be told from a missing one. The comparison minds upper and lower case: "Login"
            // would pass for the key login.
            EXPECT_NE(*value, key) << "key shown as its own text: " << key.toStdString();
        }
    }
}

// The fixed texts are used byte for byte, line breaks, middle dots and full-width marks included.
TEST(AppTranslations, FixedTextsAreExact) {
    // The list fixes texts for en_US and zh_CN only; the other tables are held to rules in the
    // tests below. The texts are compared unfilled, with placeholders such as "%@name" still in
    // them.
    for (const GivenText& given : kGiven) {
        const QString key = QString::fromLatin1(given.key);
        EXPECT_EQ(text("en_US", key), QString::fromUtf8(given.en)) << given.key;
        EXPECT_EQ(text("zh_CN", key), QString::fromUtf8(given.zh)) << given.key;
    }
    // Every table is walked through here, since these names do not change with the locale.
    for (const QString& tag : AppTranslations::tags())
        for (qsizetype i = 0; i < kLanguageNameKeys.size(); ++i)
            EXPECT_EQ(text(tag, kLanguageNameKeys[i]), kLanguageNames[i]) << tag.toStdString();
    // Month names the date pill relies on.
    const QStringList first = {"Jan", "1月", "1月", "janv.", "ene."};
    // first, last and order go together by position: index 3 is fr_FR with "janv." and "déc.".
    const QStringList last = {"Dec", "12月", "12月", "déc.", "dic."};
    // This order is the test's own and differs from that of tags(), which starts with zh_CN; using
    // tags() here would pair "Jan" with zh_CN.
    const QStringList order = {"en_US", "zh_CN", "zh_TW", "fr_FR", "es_ES"};
    for (qsizetype i = 0; i < order.size(); ++i) {
        // The keys count the months from 1, not 0, so December is monthShort12.
        EXPECT_EQ(text(order[i], "monthShort1"), first[i]);
        EXPECT_EQ(text(order[i], "monthShort12"), last[i]);
    }
}

// A translated table that repeats the English text has been left untranslated.
TEST(AppTranslations, OtherLocalesAreTranslated) {
    // zh_CN is not in this loop: its templateVarsSubtitle is fixed above to the very text of
    // en_US, which the check below would reject. For zh_TW and es_ES no exception is listed, so
    // there every text but the language names must differ from the English one.
    for (const QString& tag : {QStringLiteral("zh_TW"), QStringLiteral("fr_FR"), QStringLiteral("es_ES")}) {
        for (const QString& key : expectedKeys()) {
            // These read the same in all tables, so without this line each would need an exception
            // for each locale.
            if (kLanguageNameKeys.contains(key))
                continue;
            const bool same = text(tag, key) == text("en_US", key);
            // Works in both directions. A text equal to the English one fails unless it is listed,
            // and a listed one fails as soon as it differs, so kSameAsEnglish cannot keep entries
            // that no longer apply: contacts in fr_FR must really read as in English.
            EXPECT_EQ(same, kSameAsEnglish.contains({tag, key}))
                << tag.toStdString() << " " << key.toStdString() << ": " << text(tag, key).toStdString();
        }
    }
}

// Every locale keeps the placeholders of the English text, the filled "@name" and the unfilled
// "%@name" alike, and no Traditional text slipped through in Simplified characters.
TEST(AppTranslations, PlaceholdersAndScriptsHold) {
    // Takes the percent signs into the match, so the two forms stay apart: "v%@version%" gives
    // "%@version%", while "@projectName" gives just itself. Without the Unicode option \w covers
    // ASCII only, so a Chinese character straight after a name does not become part of it.
    static const QRegularExpression placeholder(QStringLiteral("%?@\\w+%?"));
    // Lists the placeholders of a text with repeats kept, so one that English uses twice has to be
    // used twice in the other tables too. The English accountLine gives "%@account" and "%@count".
    auto placeholders = [](const QString& s) {
        QStringList found;
        for (auto it = placeholder.globalMatch(s); it.hasNext();)
            found.append(it.next().captured());
        // Sorted, because a translation may need its placeholders in another order than English;
        // only which ones there are and how often is compared.
        found.sort();
        return found;
    };
    // A chosen set of characters, not the whole difference between the two scripts: a Simplified
    // character that is not in it passes unseen. One that Traditional Chinese uses as well must
    // not be added, or correct zh_TW texts would fail.
    const QString simplifiedOnly =
        QString::fromUtf8("这们网络录项会话图频载错误请输账号条关开时获选择设发连务还点击确认传显档无绑标签备"
                          "资讯产应页长现实为将历记问题让该邮给过线");
    for (const QString& key : expectedKeys()) {
        // English sets the measure, so the en_US round compares the text with itself and cannot
        // fail.
        const QStringList expected = placeholders(text("en_US", key));
        for (const QString& tag : AppTranslations::tags())
            EXPECT_EQ(placeholders(text(tag, key)), expected)
                << tag.toStdString() << " " << key.toStdString();
        // This name is written in Simplified characters in zh_TW too, so the script check leaves
        // it out; its placeholders have already been compared by now.
        if (key == QLatin1String("languageZhHans"))
            continue;
        // Goes by UTF-16 units, which is enough because each character in the list takes a single
        // one.
        for (const QChar c : text("zh_TW", key))
            EXPECT_FALSE(simplifiedOnly.contains(c))
                << key.toStdString() << ": " << text("zh_TW", key).toStdString();
    }
}

// French puts a no-break space before : ; ? ! and uses the typographic apostrophe; Spanish
// opens its questions and exclamations.
TEST(AppTranslations, FrenchAndSpanishTypography) {
    for (const QString& key : expectedKeys()) {
        const QString fr = text("fr_FR", key);
        // The straight apostrophe is refused outright. The typographic one is another character,
        // U+2019, and is not touched by this check.
        EXPECT_FALSE(fr.contains(QLatin1Char('\''))) << key.toStdString();
        for (qsizetype i = 0; i < fr.size(); ++i) {
            // Each of the four marks is judged wherever it stands, so a time such as 12:30 or a
            // web address in a French text would fail as well.
            if (QStringLiteral(":;?!").contains(fr[i])) {
                // i > 0 comes first: a mark at the very start has nothing before it and fails
                // without index -1 being read. A plain space does not do, and neither does the
                // narrow no-break space U+202F.
                EXPECT_TRUE(i > 0 && fr[i - 1] == QChar(0x00A0))
                    << key.toStdString() << ": " << fr.toStdString();
            }
        }
        const QString es = text("es_ES", key);
        // Asks only that the opening mark is somewhere in the text, not that there is one for each
        // closing mark or that it stands in front. A text without a question is not checked.
        if (es.contains(QLatin1Char('?'))) {
            EXPECT_TRUE(es.contains(QChar(0x00BF))) << key.toStdString();
        }
        // The same for exclamations: U+00A1 is the opening mark here, as U+00BF is for questions.
        if (es.contains(QLatin1Char('!'))) {
            EXPECT_TRUE(es.contains(QChar(0x00A1))) << key.toStdString();
        }
    }
}

// The translate-mode hint is the placeholder of the composer's one-line field: in every
// table whose text is ours it fits that field at the window's minimum width of 900. There
// the content area is 900 - 60 (rail) - 1 - 280 (list) - 1 = 558 wide, and the field shares
// its row with the 40 wide send button, the media button (40), the translate pill (64),
// four gaps of 8 and its own padding of 14 a side: 354 for the text, at 14 px in the
// locale's font.
TEST(AppTranslations, TranslateModeHintFitsItsField) {
    // The two buttons and the pill take 144 of the 558, which leaves 414; the gaps take 32 and the
    // padding 28. These sizes are written out and not read from the widgets, so a change to the
    // composer's row or to the minimum width has to be repeated here.
    constexpr double kRoom = 558 - 40 - 40 - 64 - 4 * 8 - 2 * 14;
    for (const QString& tag : {QStringLiteral("zh_CN"), QStringLiteral("zh_TW"), QStringLiteral("fr_FR"),
                               QStringLiteral("es_ES")}) {
        // QFont and its metrics need a QGuiApplication, so the test program must have created one
        // before this runs.
        QFont font;
        // An empty list leaves the application's default font in place, and the hint is then
        // measured in that one. The result therefore depends on the fonts of the machine.
        const QStringList families = installedFontFamiliesForTag(tag);
        if (!families.isEmpty())
            font.setFamilies(families);
        // Set in pixels, not points, so that the size does not vary with the screen's resolution
        // and can be compared with kRoom.
        font.setPixelSize(14);
        const QString hint = text(tag, QStringLiteral("translate_mode_hint"));
        // horizontalAdvance() gives the width of the text on a single line, without wrapping. A
        // hint of exactly kRoom still fits.
        EXPECT_LE(QFontMetricsF(font).horizontalAdvance(hint), kRoom)
            << tag.toStdString() << ": " << hint.toStdString();
    }
}

// Look-up: the current locale, then zh_CN, then the key itself.
TEST(AppTranslations, LookupFallsBackToSimplifiedChineseThenToTheKey) {
    // Declared before the first change of the tag, so the reset comes at the end however often the
    // test changes it.
    CurrentTagGuard guard;
    AppTranslations::setCurrentTag("fr_FR");
    EXPECT_EQ(AppTranslations::tr("networkError"), text("fr_FR", "networkError"));
    // There is no de_DE table, yet the tag is taken over: if it were refused, the next line would
    // still get the French text.
    AppTranslations::setCurrentTag("de_DE");
    EXPECT_EQ(AppTranslations::tr("networkError"), "网络错误，请稍后重试");
    // lookup() asks just the table it is given; the step to zh_CN belongs to tr().
    EXPECT_FALSE(AppTranslations::lookup("de_DE", "networkError").has_value());
    AppTranslations::setCurrentTag("en_US");
    // The key is in neither en_US nor zh_CN, so both steps fail and the key itself comes back. A
    // text on screen that looks like a key points to this case.
    EXPECT_EQ(AppTranslations::tr("noSuchKey"), "noSuchKey");
    EXPECT_EQ(AppTranslations::tr("Networkerror"), "Networkerror"); // keys are case-sensitive
    EXPECT_FALSE(AppTranslations::lookup("en_US", "noSuchKey").has_value());
    // An empty key takes the same way and comes back as an empty text.
    EXPECT_EQ(AppTranslations::tr(""), "");
}

// "@name" takes the parameter's value; "%@name" is never filled; values are not re-read.
TEST(AppTranslations, ParametersAreFilledInOnePass) {
    CurrentTagGuard guard;
    AppTranslations::setCurrentTag("en_US");
    // A parameter that is given but empty is still filled in: the placeholder goes and the quotes
    // close up. One that is not given at all leaves its placeholder standing, as "@other" does in
    // the cases below.
    EXPECT_EQ(AppTranslations::tr("confirm_switch_project", {{"projectName", ""}}),
              "Switch to project \"\"?");
    // The value goes in as it is, with no HTML escaping, so a label that shows rich text would
    // take these tags for markup.
    EXPECT_EQ(AppTranslations::tr("confirm_switch_project", {{"projectName", "<b>Acme</b>"}}),
              "Switch to project \"<b>Acme</b>\"?");
    AppTranslations::setCurrentTag("zh_CN");
    // The current tag is read at each call, so the same key now yields the Chinese sentence.
    EXPECT_EQ(AppTranslations::tr("confirm_switch_project", {{"projectName", "华东区"}}),
              "确定切换到项目 \"华东区\" 吗？");
    // A value for name is given, yet the text keeps "%@name": the percent sign in front makes it
    // the form that is not filled.
    EXPECT_EQ(AppTranslations::tr("starredToast", {{"name", "Ann"}}), "已收藏 %@name");

    // A text, the values for its names and the expected result. The texts are made up here and do
    // not come from a table, so forms that no table uses can be tried too.
    struct Case {
        QString text;
        QMap<QString, QString> params;
        QString expected;
    };
    // In the third case, filling n first would turn "@nn" into "1n". In the second, "@n@n" shows
    // that one placeholder may follow another with no space between them. The last has no
    // parameters at all, so the "@" in the address is left alone.
    const Case cases[] = {
        {"a @n b", {{"n", "X"}}, "a X b"},
        {"@n@n", {{"n", "X"}}, "XX"},
        {"@nn", {{"n", "1"}, {"nn", "2"}}, "2"}, // the longest name wins
        {"@n", {{"n", "@n"}}, "@n"},             // a value is not filled again
        {"v%@n% @n", {{"n", "1"}}, "v%@n% 1"},   // the other placeholder form stays
        {"@other", {{"n", "1"}}, "@other"},
        {"mail@n.com", {}, "mail@n.com"},
    };
    // fillParams() is called directly, so neither the current tag nor a table has a part in these
    // results.
    for (const Case& c : cases)
        EXPECT_EQ(AppTranslations::fillParams(c.text, c.params), c.expected) << c.text.toStdString();
}
