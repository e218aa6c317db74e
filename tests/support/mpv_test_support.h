#pragma once

// What the libmpv tests share: a WAV tone, and players with the null audio output that trust the
// test CA.

#include "live/mpv_audio_player.h"

#include "kit/test_ca.h"

#include <QByteArray>
#include <QtEndian>

#include <cstring>
#include <memory>

namespace korva::test {

// A square tone, 8 kHz, 8-bit mono.
inline QByteArray wav(double seconds) {
    const quint32 rate = 8000;
    QByteArray data(static_cast<qsizetype>(rate * seconds), '\0');
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(128 + ((i / 9) % 2 ? 40 : -40)); // a square tone
    QByteArray header(44, '\0');
    char* h = header.data();
    std::memcpy(h, "RIFF", 4);
    qToLittleEndian<quint32>(36 + data.size(), h + 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, h + 16);
    qToLittleEndian<quint16>(1, h + 20);
    qToLittleEndian<quint16>(1, h + 22);
    qToLittleEndian<quint32>(rate, h + 24);
    qToLittleEndian<quint32>(rate, h + 28);
    qToLittleEndian<quint16>(1, h + 32);
    qToLittleEndian<quint16>(8, h + 34);
    std::memcpy(h + 36, "data", 4);
    qToLittleEndian<quint32>(data.size(), h + 40);
    return header + data;
}

// With untimed, the null output plays as fast as it can.
inline std::unique_ptr<MpvAudioPlayer> nullOutputPlayer(bool untimed = false) {
    MpvAudioPlayer::Options o;
    o.extra = {{"ao", "null"}};
    if (untimed)
        o.extra.append(qMakePair(QByteArray("ao-null-untimed"), QByteArray("yes")));
    o.tlsCaFile = TestCa::instance().caCertPath();
    return MpvAudioPlayer::create(o);
}

} // namespace korva::test
