#pragma once

#include <QStringList>

// A classroom server tells the computers what changed (LISTEN/NOTIFY).
namespace ServerNotify {

// The triggers that notify on a change of the course or the register.
QStringList statements();

} // namespace ServerNotify
