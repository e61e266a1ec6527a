// What a screen reader reads and edits of a line editor's text: the text
// fields and the number of each line editor (TSpinEdit).
//
// Reading answers as Qt's own interface answers, but for the text's
// attributes: Qt's reports runs of no length (start == end at every offset),
// and Orca then reads every field without its last character.  Here one run,
// without attributes, covers the whole text.  And where Qt's own never
// answers (the word or sentence at the end of the text), there is none.
//
// An edit takes its range as Qt's own interface takes it, but is then the
// user's own paste of its text over that range: the editor's validator
// decides, the editor says it was edited, and one Ctrl+Z undoes it.  (Qt's
// own sets the whole text instead, past the validator and the undo history.)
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
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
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

private:
    // Qt's own interface reads the offset -2 as the cursor's.
    int Place(int offset) const;
    void Paste(int startOffset, int endOffset, const QString& text);
};

// Every QLineEdit of the program gets an interface with LineEditText, except
// the one inside a spin box, which its spin box answers for.
void InstallLineEditAccessible();
