#pragma once
// What the screenshot tools share: the program started as it starts, on
// settings of the run's own and a password of its own, the main window
// shown, controls found by name, the screen saved as the X server shows it.

#include <QApplication>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

class ScreenshotRun
{
public:
    // Prepares and makes the application; the first argument names the
    // folder the pictures go to (the working folder without one).
    ScreenshotRun(int &argc, char **argv);
    // Ends the window set before the application.
    ~ScreenshotRun();

    // A folder of this run's own, which also holds its settings files.
    QString runFolder() const { return m_folder.path(); }
    const QString &outputFolder() const { return m_out; }

    // Sets the teacher's password, creates the window set and shows the
    // main window; false when start-up ended. The password is hashed with
    // the given rounds (the setup command's when 0).
    bool start(const QString &adminPassword, int hashRounds = 0);

    // After settleMs, saves the screen (or only window's frame) as
    // NAME.png, scaled down to maxWidth when wider (0: never scaled).
    void shoot(const char *name, int settleMs, QWidget *window = nullptr, int maxWidth = 0) const;

private:
    std::unique_ptr<QApplication> m_app;
    QTemporaryDir m_folder;
    QString m_out;
};

// A control by its name, looked for in the main window first: the dialogs
// reuse some of its controls' names. Ends the run when there is none.
QObject *namedObject(const char *name, const QMetaObject &kind);

template <typename T>
T *named(const char *name)
{
    return static_cast<T *>(namedObject(name, T::staticMetaObject));
}
