#pragma once
// The parameter dialogs of the tag field page: the values of a list field,
// one per line, and the default, minimum and maximum of a number field.
// Each stays open until its input is acceptable.

#include <QDialog>

#include <string>
#include <vector>

#include "configurator/core/Tagfieldgrid.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TTagListParamDialog final : public QDialog {
    Q_OBJECT
public:
    explicit TTagListParamDialog(QWidget* owner);
    void SetLines(const std::vector<std::string>& lines);
    // The memo's lines; a line break at the very end makes no line of its own.
    std::vector<std::string> Lines() const;

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

private:
    void OKClick();
};

class TTagIntParamDialog final : public QDialog {
    Q_OBJECT
public:
    explicit TTagIntParamDialog(QWidget* owner);
    void SetNumbers(const Configurator::TTagNumbers& numbers);
    // What OK accepted.
    const Configurator::TTagNumbers& Numbers() const noexcept { return FNumbers; }

    QLineEdit* Edit1 = nullptr;  // default
    QLineEdit* Edit2 = nullptr;  // minimum
    QLineEdit* Edit3 = nullptr;  // maximum
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

private:
    void OKClick();
    Configurator::TTagNumbers FNumbers{};
};
