#pragma once
// What assistive technology reads of the HTML pane, as it read the text
// browser the pane replaced: the page's text in reading order with the
// caret, the selection and where each character stands, and each link a
// child that takes the focus and is followed by its press action.

#include <QAccessibleWidget>

#include <memory>
#include <vector>

class THtmlPane;

class THtmlPaneAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit THtmlPaneAccessible(THtmlPane* pane);
    ~THtmlPaneAccessible() override;

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // The link child of the page's link number, null when it shows nowhere.
    QAccessibleInterface* LinkChild(int link) const;
    // Where a page text index stands in the text read out, and back.
    int Offset(std::uint32_t index, bool atEnd = false) const;
    std::uint32_t Index(int offset) const;

private:
    class TLink;
    struct TState;

    THtmlPane* Pane() const;
    // The state of the pane's page now, made again when it shows another.
    TState& Now() const;
    std::unique_ptr<TState> mutable FState;
};

// Makes the interface for every pane; installed once, by the first pane.
void InstallHtmlPaneAccessible();
