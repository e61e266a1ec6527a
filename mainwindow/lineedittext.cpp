#include "lineedittext.h"

#include <QAccessibleWidget>
#include <QLineEdit>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>

namespace {

// The editor's shown text in one line as the editor lays it out, placed
// where the editor shows it.  QLineEdit tells where one place between two
// characters lies on screen: its cursor, in the middle of its cursor
// rectangle.  The others lie as the layout puts them from there.
class ShownLine {
public:
    explicit ShownLine(const QLineEdit* edit) : edit_(edit), layout_(edit->displayText(), edit->font())
    {
        QTextOption option;
        option.setTextDirection(edit->layoutDirection());
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        layout_.setTextOption(option);
        layout_.beginLayout();
        line_ = layout_.createLine();
        layout_.endLayout();
        cursor_ = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        origin_ = QRectF(cursor_).center().x() - line_.cursorToX(edit->cursorPosition());
    }

    // On the screen; empty outside the text.
    QRect CharacterRect(int offset) const
    {
        if (offset < 0 || offset >= layout_.text().size())
            return {};
        const int left = qRound(origin_ + line_.cursorToX(offset));
        const int right = qRound(origin_ + line_.cursorToX(offset + 1));
        const QRect rect(std::min(left, right), cursor_.top(), std::abs(right - left), cursor_.height());
        return QRect(edit_->mapToGlobal(rect.topLeft()), rect.size());
    }

    // The character at a point on the screen; -1 where there is none.
    int OffsetAt(const QPoint& point) const
    {
        const qreal x = edit_->mapFromGlobal(QPointF(point)).x() + 0.5;  // the pixel's middle
        const int offset = line_.xToCursor(x - origin_, QTextLine::CursorOnCharacter);
        return CharacterRect(offset).contains(point) ? offset : -1;
    }

private:
    const QLineEdit* edit_;
    QTextLayout layout_;
    QTextLine line_;
    QRect cursor_;
    qreal origin_;
};

// Whether a word or sentence starts at the text's end.  Qt's own textAtOffset
// then looks for its end past the end of the text and never comes back.
bool ItemStartsAtEnd(const QString& text, QAccessible::TextBoundaryType boundaryType)
{
    if (boundaryType != QAccessible::WordBoundary && boundaryType != QAccessible::SentenceBoundary)
        return false;
    QTextBoundaryFinder finder(
        boundaryType == QAccessible::WordBoundary ? QTextBoundaryFinder::Word : QTextBoundaryFinder::Sentence, text);
    finder.toEnd();
    return finder.boundaryReasons() & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem);
}

// Ends the editor's undo step, as a paste does before and after its text.
// QLineEdit has no call for it, but ends a step whenever its cursor moves:
// the cursor moves away and back, and the selection is put back.  An empty
// editor, where the cursor cannot move, ends its step when it is cleared.
void EndUndoStep(QLineEdit* edit)
{
    if (edit->text().isEmpty()) {
        edit->clear();
        return;
    }
    const int cursor = edit->cursorPosition();
    const int anchor = !edit->hasSelectedText()              ? cursor
        : cursor == edit->selectionStart() ? edit->selectionEnd()
                                           : edit->selectionStart();
    edit->setCursorPosition(cursor == 0 ? 1 : 0);
    edit->setSelection(anchor, cursor - anchor);
}

}  // namespace

// As Qt's own: without a selection, -1 .. -1.
void LineEditText::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex == 0) {
        *startOffset = Edit()->selectionStart();
        *endOffset = *startOffset + Edit()->selectionLength();
    }
}

int LineEditText::selectionCount() const { return Edit()->hasSelectedText() ? 1 : 0; }

void LineEditText::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void LineEditText::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        Edit()->deselect();
}

// As Qt's own: a reversed range too, the cursor then at its start; the end
// cut at the text's end; nothing for a start outside the text (without
// Qt's warning).
void LineEditText::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    const int length = characterCount();
    if (selectionIndex != 0 || startOffset < 0 || startOffset > length)
        return;
    Edit()->setSelection(startOffset, std::clamp(endOffset, 0, length) - startOffset);
}

int LineEditText::cursorPosition() const { return Edit()->cursorPosition(); }

void LineEditText::setCursorPosition(int position) { Edit()->setCursorPosition(position); }

// As Qt's own: nothing of a reversed range, nor of a password.
QString LineEditText::text(int startOffset, int endOffset) const
{
    if (startOffset > endOffset || Edit()->echoMode() != QLineEdit::Normal)
        return {};
    return Edit()->text().mid(startOffset, qsizetype{endOffset} - startOffset);
}

int LineEditText::Place(int offset) const { return offset == -2 ? cursorPosition() : offset; }

QString LineEditText::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                       int* endOffset) const
{
    return QAccessibleTextInterface::textBeforeOffset(Place(offset), boundaryType, startOffset, endOffset);
}

QString LineEditText::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                      int* endOffset) const
{
    return QAccessibleTextInterface::textAfterOffset(Place(offset), boundaryType, startOffset, endOffset);
}

// No word or sentence starts at the text's end, as no character does there;
// Qt's own would look for its end forever.
QString LineEditText::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                   int* endOffset) const
{
    const int place = Place(offset);
    const QString shown = text(0, characterCount());
    if (!shown.isEmpty() && (place == -1 || place == shown.size()) && ItemStartsAtEnd(shown, boundaryType)) {
        *startOffset = *endOffset = -1;
        return {};
    }
    return QAccessibleTextInterface::textAtOffset(place, boundaryType, startOffset, endOffset);
}

int LineEditText::characterCount() const { return static_cast<int>(Edit()->text().size()); }

QRect LineEditText::characterRect(int offset) const { return ShownLine(Edit()).CharacterRect(offset); }

int LineEditText::offsetAtPoint(const QPoint& point) const { return ShownLine(Edit()).OffsetAt(point); }

void LineEditText::scrollToSubstring(int startIndex, int endIndex)
{
    Edit()->setCursorPosition(endIndex);
    Edit()->setCursorPosition(startIndex);
}

// The text has no attributes: one run covers all of it.
QString LineEditText::attributes(int offset, int* startOffset, int* endOffset) const
{
    (void)offset;
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

void LineEditText::deleteText(int startOffset, int endOffset) { Paste(startOffset, endOffset, {}); }

void LineEditText::insertText(int offset, const QString& text) { Paste(offset, offset, text); }

void LineEditText::replaceText(int startOffset, int endOffset, const QString& text)
{
    Paste(startOffset, endOffset, text);
}

// The range as Qt's own takes it: cut at the text's end, and no edit at all
// for a start outside the text or a reversed range.  Qt's own reads a few
// such ranges otherwise only by accident of QString (a negative start of a
// deletion counted from the end, an insertion beyond the end padded with
// blanks, a reversed replacement repeating text), and an empty deletion
// deletes nothing.  Then the user's own paste: select, insert, each paste
// an undo step of its own.
void LineEditText::Paste(int startOffset, int endOffset, const QString& text)
{
    QLineEdit* edit = Edit();
    endOffset = std::min(endOffset, characterCount());
    if (startOffset < 0 || startOffset > endOffset || (startOffset == endOffset && text.isEmpty()))
        return;
    EndUndoStep(edit);
    edit->setSelection(startOffset, endOffset - startOffset);
    edit->insert(text);
    EndUndoStep(edit);
}

void LineEditText::AddEditState(QAccessible::State& state) const
{
    if (Edit()->isReadOnly())
        state.readOnly = true;
    else
        state.editable = true;
    if (Edit()->echoMode() != QLineEdit::Normal)
        state.passwordEdit = true;
    state.selectableText = true;
}

void* LineEditText::TextInterfaceCast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return nullptr;
}

namespace {

class LineEditAccessible : public QAccessibleWidget, public LineEditText {
public:
    explicit LineEditAccessible(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (void* text = TextInterfaceCast(type))
            return text;
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        AddEditState(state);
        return state;
    }
    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Value)
            return Edit()->displayText();
        return QAccessibleWidget::text(type);
    }
    // The whole text at once (UI Automation's SetValue): a paste over all of it.
    void setText(QAccessible::Text type, const QString& text) override
    {
        if (type == QAccessible::Value)
            replaceText(0, characterCount(), text);
        else
            QAccessibleWidget::setText(type, text);
    }

protected:
    QLineEdit* Edit() const override { return static_cast<QLineEdit*>(widget()); }
};

QAccessibleInterface* MakeLineEditAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(QLineEdit::staticMetaObject.className())
        && object->objectName() != QLatin1String("qt_spinbox_lineedit"))
        return new LineEditAccessible(static_cast<QLineEdit*>(object));
    return nullptr;
}

}  // namespace

void InstallLineEditAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory(MakeLineEditAccessible);
        return true;
    }();
    (void)installed;
}
