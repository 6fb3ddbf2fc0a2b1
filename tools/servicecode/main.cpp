// Sets the service login code of an installation. Run in the program folder:
//   servicecode <four digits>   stores the new code (only its salted hash is kept)
//   servicecode --default       writes the default code when no code is set yet
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "ui/login/ServiceCode.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: servicecode <four digits> | --default\n");
        return 2;
    }
    if (args[0] == "--default")
        return ServiceCode::writeDefaultIfMissing() ? 0 : 1;
    if (!ServiceCode::setCode(args[0])) {
        std::fprintf(stderr, "servicecode: the code must be four digits and the folder writable\n");
        return 1;
    }
    std::printf("service code stored in %s\n", qPrintable(ServiceCode::filePath()));
    return 0;
}
