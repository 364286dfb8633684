#pragma once

namespace zem {

class CObject;
class CStringList;

// The texts a list or text view holds in its UI description, in document order: text content
// ("content" children) and "ui:textview-br" line breaks ("[BR]") gather until a
// "ui:textview-p" paragraph ends an entry with its "content" attribute; the paragraph's own
// children then give entries of their own. Other children are skipped with their subtrees.
// Empty entries are dropped. Main thread.
void collectContentItems(const CObject& owner, CStringList& items);

} // namespace zem
