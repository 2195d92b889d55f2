// Renders the sample transaction grid (footer, sums, zero cells drawn
// empty, a sort marker) to a PNG, to look at the grid without a screen:
//   QT_QPA_PLATFORM=offscreen ui_grid_snapshot grid.png
#include <QTextStream>
#include <cstdio>

#include "platform/ui/data_grid.h"
#include "tests/platform/ui/ui_support.h"

int main(int argc, char** argv)
{
    using namespace canteen::ui;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <file.png>\n", argv[0]);
        return 2;
    }
    QApplication& app = test::app();
    auto ops = test::operators();
    auto ds = test::transactions();
    DataGrid grid;
    grid.setObjectName("DBGrid");
    grid.setColumns(test::transactionColumns(*ops));
    grid.setDataset(ds.get());
    grid.setCellHook(zeroCellsEmpty({"je", "ye"}));
    grid.setSortHandler([](const QString&) {});
    grid.clickTitle(grid.columnIndex("je"));
    grid.resize(820, 190);
    grid.show();
    ds->moveTo(1);
    app.processEvents();
    const QString path = QString::fromLocal8Bit(argv[1]);
    if (!grid.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    QTextStream(stdout) << "wrote " << path << "\n";
    return 0;
}
