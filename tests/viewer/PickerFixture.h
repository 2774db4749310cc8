#pragma once
// The viewer fixture with the settings store in a temporary folder, and on
// recorder 3 (in no view) channels of the kinds the fixture lacks, inserted
// out of their display order; channel 13 has no name.

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <string>
#include <vector>

#include "support/TempSettings.h"
#include "viewer/Datagrid.h"
#include "viewer/core/Rowsetedit.h"
#include "viewer/core/ViewerArchiveFixture.h"

namespace pickertest {

// Device 3's channels: id, ch_type, ch_index, s_type, s_index.
struct TChannelRow {
    std::int64_t Id;
    int Type, Index, SType, SIndex;
};
inline const std::vector<TChannelRow> Device3Channels{
    {7, 7, 0, 0, 0}, {8, 0, 2, 1, 0}, {9, 1, 0, 0, 0}, {10, 3, 0, 0, 0}, {11, 6, 0, 0, 0}, {12, 0, 0, 0, 1}, {13, 0, 1, 0, 0},
};

struct TPickerArchive {
    TPickerArchive() {
        std::string sql;
        for (const TChannelRow& r : Device3Channels)
            sql += "INSERT INTO chinfo (ID, device_id, ch_type, ch_index, s_type, s_index, name) VALUES (" +
                   std::to_string(r.Id) + ", 3, " + std::to_string(r.Type) + ", " + std::to_string(r.Index) + ", " +
                   std::to_string(r.SType) + ", " + std::to_string(r.SIndex) + ", " +
                   (r.Id == 13 ? std::string("NULL") : "'c" + std::to_string(r.Id) + "'") + ");";
        Archive.Module.Connection1.ExecSQL(sql);
    }
    std::string Scalar(const std::string& sql) {
        Db::TQuery q(&Archive.Module.Connection1);
        q.SetSQL(sql);
        q.Open();
        return q.Eof() ? std::string("<none>") : q.Fields(0).AsString();
    }
    testsupport::TempSettings Settings;
    viewertest::TViewerArchive Archive;
};

// The keys of a grid's rows in the order shown.
inline std::vector<std::int64_t> ShownKeys(Viewer::TDataGrid& grid) {
    auto& e = grid.Editor();
    std::vector<std::int64_t> keys;
    const int k = e.Set().FieldIndex(e.KeyField());
    for (std::size_t p = 0; p < e.RowCount(); ++p)
        keys.push_back(e.Set().Value(e.RowAt(p), static_cast<std::size_t>(k)).AsLargeInt());
    return keys;
}

inline int RowOfKey(Viewer::TDataGrid& grid, std::int64_t key) {
    const auto keys = ShownKeys(grid);
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return static_cast<int>(i);
    return -1;
}

inline void ClickCell(QAbstractItemView& view, int row, int column = 0, Qt::KeyboardModifiers mods = {}) {
    const QRect r = view.visualRect(view.model()->index(row, column));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, mods, r.center());
}

// The cell editor open in the view, or null.
inline QLineEdit* OpenEditor(QAbstractItemView& view) {
    for (QLineEdit* e : view.viewport()->findChildren<QLineEdit*>())
        if (e->isVisible()) return e;
    return nullptr;
}

// Types the text into a grid cell's editor and presses Enter.
inline void EditCell(QAbstractItemView& view, int row, int column, const QString& text) {
    const QModelIndex index = view.model()->index(row, column);
    view.setCurrentIndex(index);
    view.edit(index);
    QLineEdit* editor = OpenEditor(view);
    QVERIFY(editor);
    editor->selectAll();
    editor->insert(text);  // as typed; key clicks carry Latin-1 only
    QTest::keyClick(editor, Qt::Key_Return);
}

// Accepts the next message box that opens while it lives (polling a
// bounded time) and keeps what it showed.
struct TNextBox {
    TNextBox() { Poll(300); }
    void Poll(int left) {
        QTimer::singleShot(10, &Guard, [this, left] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                if (left > 0) Poll(left - 1);
                return;
            }
            Shown = true;
            Text = box->text();
            Icon = box->icon();
            box->accept();
        });
    }
    bool Shown = false;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QObject Guard;
};

}  // namespace pickertest
