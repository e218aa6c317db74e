/*
 * Builds a JSON conversation list row by row up to a byte budget, and reads the process's memory
 * figures from Linux's /proc/self/status.
 */
#include "support/large_conversation_list.h"

#include <QFile>

namespace korva::test {

QByteArray largeConversationList(qsizetype size, const QString& project, int* rows) {
    QByteArray body = R"({"code":200,"result":[)";
    body.reserve(size + 1024);
    int n = 0;
    const QByteArray close = "]}";
    for (;;) {
        const QByteArray id = QByteArray::number(n);
        const QByteArray ticket = "support-group-" + project.toLatin1() + '-' + id;
        // The comma leads each row after the first, so the array can be closed at any point with
        // no trailing comma to strip.
        QByteArray row = (n > 0 ? "," : "") + QByteArray(R"({"_id":")") + ticket + R"(","recipient":")" +
                         ticket + R"(","sender":"lead-)" + id + R"(","recipient_fullname":"Customer )" + id +
                         R"(","channel_type":"whatsapp","text":"Hello, is my order on its way?",)"
                         R"("timestamp":)" +
                         QByteArray::number(1700000000000 + n) + R"(,"status":150,"is_new":false})";
        // The closing bytes are counted before the row goes in, so a row that would push the
        // finished body past size is dropped whole. When even the first row does not fit, the
        // array stays empty and *rows is 0.
        if (body.size() + row.size() + close.size() > size)
            break;
        body += row;
        ++n;
    }
    body += close;
    *rows = n;
    return body;
}

namespace {

qint64 statusKiB(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmRSS:     5120 kB" loses the field name, is trimmed to "5120 kB", and its
    // first word gives 5120.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

} // namespace

qint64 peakResidentKiB() {
    return statusKiB(QByteArrayLiteral("VmHWM:"));
}

qint64 residentKiB() {
    return statusKiB(QByteArrayLiteral("VmRSS:"));
}

} // namespace korva::test
