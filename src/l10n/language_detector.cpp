/*
 * Scores a text against each row of the translation-language table and returns the code of the
 * best one. detect strips whitespace and digits first, so they count neither as hits nor towards
 * the length. It then adds one point for each character in a row's ranges and five for each
 * keyword found, and multiplies the sum by the row's weight. The winner must still reach a
 * threshold that grows with the length of the stripped text.
 */
#include "l10n/language_detector.h"

#include "l10n/constants/supported_languages.h"

#include <QList>

namespace korva {

QString LanguageDetector::clean(const QString& text) {
    QString cleaned;
    cleaned.reserve(text.size());
    for (const QChar c : text) {
        if (c.isSpace() || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            continue;
        cleaned.append(c);
    }
    return cleaned;
}

QString LanguageDetector::detect(const QString& text) {
    const QString fallback = QStringLiteral("en");
    if (text.isEmpty())
        return fallback;
    const QString cleaned = clean(text);
    if (cleaned.isEmpty())
        return fallback;

    const QList<LanguageInfo>& rows = SupportedLanguages::all();
    QList<double> scores(rows.size(), 0.0);

    // A surrogate pair is one code point; a lone surrogate counts as its own value.
    for (qsizetype i = 0; i < cleaned.size(); ++i) {
        char32_t codePoint = cleaned.at(i).unicode();
        if (cleaned.at(i).isHighSurrogate() && i + 1 < cleaned.size() && cleaned.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(cleaned.at(i), cleaned.at(i + 1));
            ++i;
        }
        for (qsizetype r = 0; r < rows.size(); ++r) {
            for (const UnicodeRange& range : rows.at(r).unicodeRanges) {
                if (range.contains(codePoint)) {
                    scores[r] += 1;
                    // A character gives a row one point at most, but it may count for several
                    // rows.
                    break;
                }
            }
        }
    }

    // "¿por qué?" strips to 8 characters. The es row gets 2 points for ¿ and é and 5 for "por"; 7
    // points times the weight 7 make 49, the highest score.
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const int hits = rows.at(r).countKeywords(cleaned);
        if (hits > 0)
            scores[r] += 5.0 * hits;
        scores[r] *= rows.at(r).weight;
    }

    // Only a strictly greater score takes over, so ties go to the earlier row.
    QString best = fallback;
    double bestScore = 0;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (scores.at(r) > bestScore) {
            bestScore = scores.at(r);
            best = rows.at(r).code;
        }
    }
    // One Han character among characters that no row lists scores 10 for zh: enough for 33 UTF-16
    // units (9.9), not for 34 (10.2).
    return bestScore >= 0.3 * static_cast<double>(cleaned.size()) ? best : fallback;
}

} // namespace korva
