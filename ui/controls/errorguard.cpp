/*
 * Turns a caught exception into a text by rethrowing it and matching its type, then shows that
 * text in the error box.
 */
#include "ui/controls/errorguard.h"

#include "data/errors.h"
#include "ui/controls/messagebox.h"

#include <new>

namespace ErrorGuard {

void report(QWidget *parent, const std::exception_ptr &failure)
{
    QString text;
    try {
        std::rethrow_exception(failure);
    } catch (const PraktikaError &e) {
        text = e.message();
    } catch (const std::bad_alloc &) {
        // Must stand before the std::exception case, which would catch this too.
        text = QStringLiteral("Недостаточно памяти.");
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Неизвестная ошибка.");
    }
    // ErrorGuard::run() is noexcept, so an exception leaving here would end the program.
    try {
        MessageBox::error(parent, text);
    } catch (...) {
        // Nothing more can be shown.
    }
}

} // namespace ErrorGuard
