// Writes the program's icon as PNG files for the desktop's icon theme:
//   orv_icon OUTPUT_DIR SIZE...   makes OUTPUT_DIR/SIZExSIZE/apps/org.example.OrvLog.png

#include "Appearance.h"

#include <QDir>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: orv_icon OUTPUT_DIR SIZE...\n", stderr);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const QString dir = QString("%1/%2x%2/apps").arg(argv[1]).arg(size);
        if (size <= 0 || !QDir().mkpath(dir) ||
            !RenderApplicationIcon(size).save(dir + "/org.example.OrvLog.png"))
            return 1;
    }
    return 0;
}
