#pragma once

// Only one audio plays in the whole application. Whoever starts playing registers a stop
// callback and gets a token; the next registration first runs the previous holder's callback.
//
// Registrations take turns: one that arrives while another is still stopping its predecessor
// waits until that one has stored its holder (and its caller has the token), then stops it in
// turn. So however registrations overlap, exactly one holder is left and every earlier one was
// stopped. UI thread only; the coordinator outlives the registrations made on it.

#include <QCoroTask>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace korva {

class Completion;

// Who holds the coordinator; compared by identity, a null token is nobody.
class AudioToken {
public:
    AudioToken() = default;
    bool isNull() const { return _id == 0; }
    friend bool operator==(const AudioToken&, const AudioToken&) = default;

private:
    friend class AudioCoordinator;
    explicit AudioToken(quint64 id)
        : _id(id) {}
    quint64 _id = 0;
};

class AudioCoordinator {
public:
    using StopCallback = std::function<QCoro::Task<void>()>;

    AudioCoordinator();
    ~AudioCoordinator();
    AudioCoordinator(const AudioCoordinator&) = delete;
    AudioCoordinator& operator=(const AudioCoordinator&) = delete;

    // The process-wide coordinator, created on first use.
    static AudioCoordinator& instance();

    // Makes stop the holder's callback and returns its fresh token, after running the previous
    // holder's callback. An error of that callback propagates and leaves nobody holding.
    QCoro::Task<AudioToken> registerPlayer(StopCallback stop);
    // Forgets the holder when token is the current one, without running its callback.
    void unregister(const AudioToken& token);

    AudioToken current() const { return _token; }

private:
    AudioToken _token;
    StopCallback _stop;
    std::shared_ptr<Completion> _lastInLine; // the latest registration's end
    quint64 _issued = 0;
};

} // namespace korva
