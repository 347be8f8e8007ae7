/*
 * Holds the searchable documents and answers lookups by ordinal, by single UTF-16 unit and by pair
 * of units. The constructor also copies the text forms of all documents into one string with a
 * table of offsets, so fieldForms can return views without visiting the documents. A position is a
 * place in the document vector, while an ordinal is the number a document carries; one table
 * translates between them.
 */
#include "search/MVTrackSearchIndex.h"

#include "search/MVTrackSearchText.h"

MVTrackSearchIndex::MVTrackSearchIndex(
    std::vector<MVTrackSearchDocumentPtr> documents, BigramMap bigrams, BigramMap units)
    : m_documents(std::move(documents))
    , m_bigrams(std::move(bigrams))
    , m_units(std::move(units))
{
    int64_t limit = 0;
    for (const MVTrackSearchDocumentPtr& document : m_documents) {
        // The table needs one place more than the highest ordinal. Ordinals 0 and 2 give three
        // entries, 0, -1 and 1, where -1 marks an ordinal without a document. Ordinals must not be
        // negative, as they are used as indexes.
        limit = std::max(limit, document->stableOrdinal + 1);
    }
    m_positionByOrdinal.assign(static_cast<size_t>(limit), -1);
    size_t length = 0;
    for (const MVTrackSearchDocumentPtr& document : m_documents) {
        for (const MVTrackSearchFieldIndex& field : document->fields) {
            length += field.normalized.size() + field.compact.size() + field.pinyinFull.size()
                + field.pinyinInitials.size();
        }
    }
    m_forms.reserve(length);
    // Sixteen offsets per document are four fields of four forms each; fieldForms relies on
    // exactly this layout. The extra one closes the last form.
    m_formOffsets.reserve(m_documents.size() * 16 + 1);
    for (const MVTrackSearchDocumentPtr& document : m_documents) {
        for (const MVTrackSearchFieldIndex& field : document->fields) {
            // The order of the forms here must match the order in which fieldForms returns them.
            for (const std::u16string* form :
                {&field.normalized, &field.compact, &field.pinyinFull, &field.pinyinInitials}) {
                m_formOffsets.push_back(static_cast<uint32_t>(m_forms.size()));
                m_forms += *form;
            }
        }
    }
    m_formOffsets.push_back(static_cast<uint32_t>(m_forms.size()));
    for (size_t position = 0; position < m_documents.size(); ++position) {
        m_positionByOrdinal[static_cast<size_t>(m_documents[position]->stableOrdinal)] = static_cast<int64_t>(position);
    }
}

const MVTrackSearchDocumentPtr& MVTrackSearchIndex::documentWithStableOrdinal(int64_t ordinal) const
{
    // The method returns a reference, so a miss needs a null pointer that outlives the call.
    static const MVTrackSearchDocumentPtr none;
    if (ordinal < 0 || static_cast<size_t>(ordinal) >= m_positionByOrdinal.size()) {
        return none;
    }
    int64_t position = m_positionByOrdinal[static_cast<size_t>(ordinal)];
    return position < 0 ? none : m_documents[static_cast<size_t>(position)];
}

const MVTrackSearchIndex::OrdinalList* MVTrackSearchIndex::documentOrdinalsForBigramKey(uint32_t key) const
{
    auto found = m_bigrams.find(key);
    return found == m_bigrams.end() ? nullptr : &found->second;
}

std::vector<int64_t> MVTrackSearchIndex::documentOrdinalsForBigram(std::u16string_view bigram) const
{
    // The size counts UTF-16 units, so a single character stored as a surrogate pair also passes.
    if (bigram.size() != 2) {
        return {};
    }
    const OrdinalList* ordinals = documentOrdinalsForBigramKey(MVTrackSearchBigramKey(bigram[0], bigram[1]));
    return ordinals ? std::vector<int64_t>(ordinals->begin(), ordinals->end()) : std::vector<int64_t>();
}

const MVTrackSearchIndex::OrdinalList* MVTrackSearchIndex::documentOrdinalsForUnit(char16_t unit) const
{
    auto found = m_units.find(unit);
    return found == m_units.end() ? nullptr : &found->second;
}

MVTrackSearchIndex::FieldForms MVTrackSearchIndex::fieldForms(size_t position, size_t field) const
{
    // Position 2 and field 1 give 36, so the forms start at offsets 36 to 39 and the last ends at
    // offset 40. Neither argument is range-checked, and the views are valid only while the index
    // lives.
    const size_t first = position * 16 + field * 4;
    auto form = [&](size_t which) {
        const uint32_t begin = m_formOffsets[first + which];
        return std::u16string_view(m_forms).substr(begin, m_formOffsets[first + which + 1] - begin);
    };
    return FieldForms{form(0), form(1), form(2), form(3)};
}

int64_t MVTrackSearchIndex::positionForOrdinal(int64_t ordinal) const
{
    // An ordinal outside the table gives -1, the same answer as a gap inside it.
    if (ordinal < 0 || static_cast<size_t>(ordinal) >= m_positionByOrdinal.size()) {
        return -1;
    }
    return m_positionByOrdinal[static_cast<size_t>(ordinal)];
}
