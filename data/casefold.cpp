#include "data/casefold.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <array>
#include <string_view>
#include <vector>

namespace {

// The Kazakh alphabet in its order (ё, read as е in a search, keeps its place).
constexpr std::u16string_view Alphabet = u"аәбвгғдеёжзийкқлмнңоөпрстуұүфхһцчшщъыіьэюя";

constexpr char16_t CyrillicFirst = 0x0400;
constexpr char16_t CyrillicLast = 0x04FF;

// A reordering of the Cyrillic block: the alphabet's letters first, in its
// order, then the block's other characters in code order. Characters outside
// the block keep their code, so digits and Latin letters stay before Cyrillic.
constexpr std::array<char16_t, CyrillicLast - CyrillicFirst + 1> makeWeights()
{
    std::array<char16_t, CyrillicLast - CyrillicFirst + 1> weights{};
    std::array<bool, CyrillicLast - CyrillicFirst + 1> placed{};
    char16_t next = CyrillicFirst;
    for (const char16_t c : Alphabet) {
        weights[size_t(c - CyrillicFirst)] = next++;
        placed[size_t(c - CyrillicFirst)] = true;
    }
    for (size_t i = 0; i < weights.size(); ++i)
        if (!placed[i])
            weights[i] = next++;
    return weights;
}

constexpr auto Weights = makeWeights();

} // namespace

QString foldCase(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Fast path: plain ASCII and Cyrillic fold one to one.
    bool simple = true;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!(u < 0x80 || (u >= 0x0400 && u <= 0x052F))) {
            simple = false;
            break;
        }
    }
    if (simple)
        return text.toCaseFolded();

    static_assert(sizeof(UChar) == sizeof(char16_t));
    const auto *src = reinterpret_cast<const UChar *>(text.utf16());
    const int32_t srcLen = int32_t(text.size());
    std::vector<UChar> buffer(size_t(srcLen) * 3 + 1);
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = u_strFoldCase(buffer.data(), int32_t(buffer.size()), src, srcLen,
                                U_FOLD_CASE_DEFAULT, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        buffer.resize(size_t(len) + 1);
        status = U_ZERO_ERROR;
        len = u_strFoldCase(buffer.data(), int32_t(buffer.size()), src, srcLen,
                            U_FOLD_CASE_DEFAULT, &status);
    }
    if (U_FAILURE(status))
        return text.toCaseFolded();
    return QString(reinterpret_cast<const QChar *>(buffer.data()), len);
}

QString searchKey(const QString &text)
{
    QString key = foldCase(text);
    for (QChar &c : key) {
        char16_t u = c.unicode();
        if (u == u'ё')
            u = u'е';
        if (u >= CyrillicFirst && u <= CyrillicLast)
            c = QChar(Weights[size_t(u - CyrillicFirst)]);
    }
    return key;
}
