// What a screen reader reads and edits of a line editor's text: the text
// fields and the number of each line editor (TSpinEdit).
//
// Qt's own interface reports text attributes as runs of no length (start ==
// end at every offset); Orca then reads every field without its last
// character.  Here one run, without attributes, covers the whole text.
#pragma once

#include <QAccessible>

class QLineEdit;

class LineEditText : public QAccessibleTextInterface, public QAccessibleEditableTextInterface {
public:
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

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

protected:
    virtual QLineEdit* Edit() const = 0;
    // The state a line editor adds to its widget's.
    void AddEditState(QAccessible::State& state) const;
    // For QAccessibleInterface::interface_cast.
    void* TextInterfaceCast(QAccessible::InterfaceType type);
};

// Every QLineEdit of the program gets an interface with LineEditText, except
// the one inside a spin box, which its spin box answers for.
void InstallLineEditAccessible();
