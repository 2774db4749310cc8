#include "configurator/Editcommands.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <functional>

#include "ui/Actionupdater.h"

namespace Configurator {

namespace {

// What the commands see of the focused control: a one-line field (also the
// field inside a spin box or an editable combo box) or a text pane.
struct TEditTarget {
    QLineEdit* Line = nullptr;
    QTextEdit* Rich = nullptr;
    QPlainTextEdit* Plain = nullptr;
};

TEditTarget FocusedEditTarget() {
    QWidget* w = QApplication::focusWidget();
    TEditTarget t;
    if (!w) return t;
    if ((t.Line = qobject_cast<QLineEdit*>(w))) return t;
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
        t.Line = spin->findChild<QLineEdit*>();
        return t;
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        t.Line = combo->lineEdit();
        return t;
    }
    if ((t.Rich = qobject_cast<QTextEdit*>(w))) return t;
    t.Plain = qobject_cast<QPlainTextEdit*>(w);
    return t;
}

bool ClipboardHasText() { return !QApplication::clipboard()->text().isEmpty(); }

// A password field gives nothing away to the clipboard.
bool LineShowsText(const QLineEdit& e) { return e.echoMode() == QLineEdit::Normal; }

bool CanUndo(const TEditTarget& t) {
    if (t.Line) return !t.Line->isReadOnly() && t.Line->isUndoAvailable();
    if (t.Rich) return !t.Rich->isReadOnly() && t.Rich->document()->isUndoAvailable();
    return t.Plain && !t.Plain->isReadOnly() && t.Plain->document()->isUndoAvailable();
}

bool HasSelection(const TEditTarget& t) {
    if (t.Line) return t.Line->hasSelectedText();
    if (t.Rich) return t.Rich->textCursor().hasSelection();
    return t.Plain && t.Plain->textCursor().hasSelection();
}

// No edit control in focus counts as read-only.
bool IsReadOnly(const TEditTarget& t) {
    if (t.Line) return t.Line->isReadOnly();
    if (t.Rich) return t.Rich->isReadOnly();
    return !t.Plain || t.Plain->isReadOnly();
}

bool CanCopy(const TEditTarget& t) { return HasSelection(t) && (!t.Line || LineShowsText(*t.Line)); }
bool CanCut(const TEditTarget& t) { return CanCopy(t) && !IsReadOnly(t); }
bool CanPaste(const TEditTarget& t) { return !IsReadOnly(t) && ClipboardHasText(); }
bool CanDelete(const TEditTarget& t) { return HasSelection(t) && !IsReadOnly(t); }

bool CanSelectAll(const TEditTarget& t) {
    if (t.Line) return !t.Line->text().isEmpty();
    if (t.Rich) return !t.Rich->document()->isEmpty();
    return t.Plain && !t.Plain->document()->isEmpty();
}

template <class LineOp, class TextOp>
void OnTarget(LineOp line, TextOp text) {
    const TEditTarget t = FocusedEditTarget();
    if (t.Line) line(*t.Line);
    if (t.Rich) text(*t.Rich);
    if (t.Plain) text(*t.Plain);
}

void RemoveSelection(const TEditTarget& t) {
    if (t.Line) t.Line->del();
    if (t.Rich) t.Rich->textCursor().removeSelectedText();
    if (t.Plain) t.Plain->textCursor().removeSelectedText();
}

}  // namespace

std::vector<QAction*> AddEditMenu(QWidget& window, QMenu& menu, TActionUpdater& updater) {
    std::vector<QAction*> actions;
    auto add = [&](const char* name, const char* caption, const char* key, bool (*enabled)(const TEditTarget&),
                   const std::function<void()>& run) {
        auto* a = new QAction(QString::fromUtf8(caption), &window);
        a->setObjectName(QString::fromUtf8(name));
        a->setShortcut(QKeySequence(QString::fromLatin1(key)));
        menu.addAction(a);
        actions.push_back(a);
        if (!enabled) {
            updater.AlwaysDisabled(a);
            return;
        }
        QObject::connect(a, &QAction::triggered, &window, run);
        updater.Add(a, [enabled] { return enabled(FocusedEditTarget()); });
    };
    add("EditUndoAction", "Отмен&ить", "Ctrl+Z", CanUndo,
        [] { OnTarget([](QLineEdit& e) { e.undo(); }, [](auto& e) { e.undo(); }); });
    // No handler: it stays disabled, as the menu always had it.
    add("EditRedoAction", "Вернут&ь", "Ctrl+Y", nullptr, {});
    add("EditCutAction", "&Вырезать", "Ctrl+X", CanCut,
        [] { OnTarget([](QLineEdit& e) { e.cut(); }, [](auto& e) { e.cut(); }); });
    add("EditCopyAction", "&Копировать", "Ctrl+C", CanCopy,
        [] { OnTarget([](QLineEdit& e) { e.copy(); }, [](auto& e) { e.copy(); }); });
    add("EditPasteAction", "Вст&авить", "Ctrl+V", CanPaste,
        [] { OnTarget([](QLineEdit& e) { e.paste(); }, [](auto& e) { e.paste(); }); });
    add("EditDeleteAction", "О&чистить", "Del", CanDelete, [] { RemoveSelection(FocusedEditTarget()); });
    add("EditSelectAllAction", "Выделить в&се", "Ctrl+A", CanSelectAll,
        [] { OnTarget([](QLineEdit& e) { e.selectAll(); }, [](auto& e) { e.selectAll(); }); });
    QObject::connect(&menu, &QMenu::aboutToShow, &updater, &TActionUpdater::Update);
    return actions;
}

}  // namespace Configurator
