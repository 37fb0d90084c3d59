// migration_status: prints where the area-symbol canvas operations of this source tree
// are defined. A developers' tool; it takes no arguments and changes nothing.
#include "standalone/migration_status.h"

#include <cstdio>

int main()
{
    const QByteArray text = migration_status_report(QStringLiteral(TESKAR_SOURCE_ROOT)).toUtf8();
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
    return 0;
}
