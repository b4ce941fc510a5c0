#include "data/casefold.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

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
