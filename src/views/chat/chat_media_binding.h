#pragma once

// Binds the composer, the translation preview bar and the AI-hosting banner to the open
// conversation's controller: each shows the controller's fields as they change and hands
// its intents to the controller's operations. The bindings end with either side. The preview
// bar is shown only while translate mode is on.

namespace korva {

class AiHostBanner;
class ChatController;
class MessageInputBar;
class TranslatePreviewBar;

void bindComposer(MessageInputBar* composer, ChatController* controller);
void bindTranslatePreview(TranslatePreviewBar* bar, ChatController* controller);
void bindAiHostBanner(AiHostBanner* banner, ChatController* controller);

} // namespace korva
