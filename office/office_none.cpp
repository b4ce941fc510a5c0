// Built when the word processor's SDK is missing: every call says so.
#include "office/office.h"

namespace office {

std::unique_ptr<Application> createApplication()
{
    throw OfficeError(QStringLiteral("Текстовый процессор недоступен: программа собрана без поддержки "
                                     "LibreOffice Writer. Установите LibreOffice и пересоберите программу."));
}

bool isAvailable()
{
    return false;
}

QString officeExecutable()
{
    return {};
}

void terminateStartedOffice()
{
}

} // namespace office
