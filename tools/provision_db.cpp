// Makes the delivered plan database from the schema when it is absent.
// An existing file is never touched. Usage: jiyin-provision DB_FILE SCHEMA_SQL
#include "CipherKey.h"
#include "Provision.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: jiyin-provision DB_FILE SCHEMA_SQL\n");
        return 2;
    }
    const QString target = QString::fromLocal8Bit(argv[1]);
    if (QFileInfo::exists(target)) return 0;

    QFile schema(QString::fromLocal8Bit(argv[2]));
    if (!schema.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "jiyin-provision: cannot read %s\n", argv[2]);
        return 1;
    }
    const QString error = ProvisionDatabase(target, schema.readAll(), DatabaseKeyFromEnvironment());
    if (!error.isEmpty()) {
        std::fprintf(stderr, "jiyin-provision: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("jiyin-provision: created %s\n", qPrintable(target));
    return 0;
}
