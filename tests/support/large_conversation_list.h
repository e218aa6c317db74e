#pragma once

// A conversation-list answer of a given size, rows shaped like the chat server's (support
// tickets of one project), and the process's resident sizes: the largest-answer test, its
// benchmark and the soak share them.

#include <QByteArray>
#include <QString>

namespace korva::test {

// At most `size` bytes; `rows` receives how many rows it holds.
QByteArray largeConversationList(qsizetype size, const QString& project, int* rows);
// VmHWM of /proc/self/status in KiB; -1 when unreadable.
qint64 peakResidentKiB();
// VmRSS, the same way.
qint64 residentKiB();

} // namespace korva::test
