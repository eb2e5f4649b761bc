// Tests of the context-line label names: each name, passed to the error
// record's context(), writes the message-table text the name stands for, so
// that the header and the table cannot drift apart.
#include <gtest/gtest.h>

#include <string>

#include "itl_error.hpp"
#include "itl_message_labels.hpp"

namespace {

// Each LABEL row pairs a label constant with its own spelling, made by the `#name` stringizing,
// and the table text it must produce; the macro is undefined right after the table, so it reaches
// no other code.
TEST(MessageLabels, EveryNameWritesTheTextItStandsFor) {
  // One row per label; the rows are checked independently, so a wrong row fails only its own
  // check.
  struct Case {
    // The label constant itself, which is the value handed to `context()`.
    int id;
    // The constant's spelling, used only in the failure message, so a mismatch names the label
    // rather than a bare number.
    char const* name;
    // The expected text exactly as written, trailing spaces included. For example, "Currently used
    // CCSID " must come out as "Currently used CCSID : v", so even a dropped trailing space fails.
    char const* text;
  } const cases[] = {
#define LABEL(name, text) {name, #name, text}
      LABEL(ITL_MSG_CONTEXT, "Context"),
      LABEL(ITL_MSG_INDEX_NAME, "Index name"),
      LABEL(ITL_MSG_FILE_NAME, "File name"),
      LABEL(ITL_MSG_DIRECTORY, "Directory"),
      LABEL(ITL_MSG_ATTRIBUTE_NAME, "Attribute name"),
      LABEL(ITL_MSG_VALUE, "Value"),
      LABEL(ITL_MSG_DOCUMENT_CCSID, "Document CCSID"),
      LABEL(ITL_MSG_DOCUMENT_LANGUAGE, "Document language"),
      LABEL(ITL_MSG_DOCUMENT_FORMAT, "Document format"),
      LABEL(ITL_MSG_DOCUMENT_MODEL, "Document model"),
      LABEL(ITL_MSG_DOCUMENT_NAME, "Document name"),
      LABEL(ITL_MSG_DOCUMENT_NUMBER, "Document number"),
      LABEL(ITL_MSG_TARGET_DIRECTORY, "Target directory"),
      LABEL(ITL_MSG_KERNEL_RETURN_CODE, "Kernel return code"),
      LABEL(ITL_MSG_KERNEL_ERROR_CODE, "Kernel error code"),
      LABEL(ITL_MSG_PROCESSED_INDEX_TYPE, "Processed index type"),
      LABEL(ITL_MSG_ERRNO, "ERRNO variable"),
      LABEL(ITL_MSG_KERNEL_ERROR_INFO, "Kernel error info"),
      LABEL(ITL_MSG_SECTION, "Section"),
      LABEL(ITL_MSG_OPTION, "Option"),
      LABEL(ITL_MSG_TAG, "Tag"),
      LABEL(ITL_MSG_ENTITY, "Entity"),
      LABEL(ITL_MSG_MEMORY_POOL, "Memory Pool (InitialSize/GrowthSize)"),
      LABEL(ITL_MSG_THESAURUS_DEFINITION_FILE,
            "Name of Thesaurus definition file "),
      LABEL(ITL_MSG_CURRENT_CCSID, "Currently used CCSID "),
      LABEL(ITL_MSG_CONFIG_FILE_NAME, "Configuration file name"),
      LABEL(ITL_MSG_COS_ERROR_ID, "COS Error Id"),
      LABEL(ITL_MSG_COS_ERROR_CLASS, "COS Error class"),
      LABEL(ITL_MSG_FILE_CLOSE_FAILED, "File close failed"),
      LABEL(ITL_MSG_FILE_OPEN_FAILED, "File open failed"),
      LABEL(ITL_MSG_FILE_READ_FAILED, "File read failed"),
      LABEL(ITL_MSG_FILE_REMOVE_FAILED, "File remove failed"),
      LABEL(ITL_MSG_FILE_COPY_FAILED, "File copy failed"),
      LABEL(ITL_MSG_FILE_RENAME_FAILED, "File rename failed"),
      LABEL(ITL_MSG_FILE_POSITION_FAILED, "File position cannot be obtained"),
      LABEL(ITL_MSG_FILE_WRITE_FAILED, "File write failed"),
      LABEL(ITL_MSG_DIRECTORY_CREATION_FAILED, "Directory creation failed"),
      LABEL(ITL_MSG_DIRECTORY_REMOVAL_FAILED, "Directory removal failed"),
      LABEL(ITL_MSG_CALLBACK_FAILED, "Callback function failed"),
      LABEL(ITL_MSG_INVALID_CALLING_SEQUENCE, "Invalid calling sequence"),
      LABEL(ITL_MSG_OUT_OF_STORAGE, "The system ran out of storage"),
      LABEL(ITL_MSG_MEMORY_LIMIT, "The system needs more memory than allowed"),
      LABEL(ITL_MSG_BUFFER_MANAGEMENT, "Error in unified buffer management"),
      LABEL(ITL_MSG_DOCUMENT_MODELS_LOAD, "Error in loading document models"),
      LABEL(ITL_MSG_SYNTAX_ERROR_AT, "Syntax error at (row, column)"),
      LABEL(ITL_MSG_TAG_UNEXPECTED, "Tag unexpected"),
      LABEL(ITL_MSG_EMPTY_NAME_PARAMETER, "Empty name parameter"),
      LABEL(ITL_MSG_MISSING_PARAMETER, "Missing parameter"),
      LABEL(ITL_MSG_INVALID_PARAMETER, "Invalid parameter"),
      LABEL(ITL_MSG_INVALID_PARAMETER_VALUE, "Invalid parameter value"),
      LABEL(ITL_MSG_INVALID_XPATH, "Invalid XPath"),
      LABEL(ITL_MSG_INVALID_XPATH_TOKEN, "Invalid token in XPath"),
      LABEL(ITL_MSG_DUPLICATE_MODEL, "Duplicate model definition for"),
      LABEL(ITL_MSG_INDEX_DATA_INVALID, "Index data are invalid"),
      LABEL(ITL_MSG_CONFIG_CONFLICT,
            "Indexed information is in conflict with configuration file "
            "settings"),
      LABEL(ITL_MSG_INDEX_NOT_FOUND, "Index does not exist"),
      LABEL(ITL_MSG_VERSION_MISMATCH, "Mismatch of index and product version"),
      LABEL(ITL_MSG_INVALID_INDEX_NAME, "Index name is invalid"),
      LABEL(ITL_MSG_MERGE_OPERATION, "Merge operation"),
      LABEL(ITL_MSG_NORMALIZATION_FAILED, "Character normalization failed"),
      // The one label with an insert; "sw.txt" stands in for %1.
      LABEL(ITL_MSG_STOPWORD_FILE_LINE,
            "Stopword file 'sw.txt' contains invalid character(s) or multiple "
            "entries at line"),
      LABEL(ITL_MSG_INVALID_LANGUAGE,
            "Invalid language specified for stopword file"),
      LABEL(ITL_MSG_INVALID_INPUT_PARAMETER, "Invalid input parameter"),
      LABEL(ITL_MSG_ATTRIBUTE_TOO_LONG, "Attribute data are too long"),
      LABEL(ITL_MSG_ATTRIBUTE_NUMBER_TOO_BIG, "Attribute number is too big"),
      LABEL(ITL_MSG_ATTRIBUTE_VALUE_INCORRECT, "Attribute value is incorrect"),
      LABEL(ITL_MSG_EMPTY_QUERY, "Empty query"),
      LABEL(ITL_MSG_PREVIOUS_RESULT_RANKED,
            "Handle to previous result contains ranked data or does not "
            "address hit information"),
      LABEL(ITL_MSG_INVALID_FILENAME, "Invalid filename"),
      LABEL(ITL_MSG_PREVIOUS_RESULT_UNUSABLE, "Previous result cannot be used"),
      LABEL(ITL_MSG_ILLEGAL_MASKS, "Illegal usage of character masks"),
      LABEL(ITL_MSG_RANKING_WITH_RESULT_FILE,
            "Ranking cannot be done if result file is used"),
      LABEL(ITL_MSG_RESULTS_CUT,
            "Not all available results were retrieved due to threshold "
            "settings"),
      LABEL(ITL_MSG_ATTRIBUTE_NUMBER_OVERFLOW, "Attribute number overflow"),
      LABEL(ITL_MSG_DOCUMENT_NUMBER_OVERFLOW, "Document number overflow"),
      LABEL(ITL_MSG_DOCUMENT_TOO_BIG, "Document is too big"),
      LABEL(ITL_MSG_MAPPED_NAME, "Field or attribute name to be mapped"),
#undef LABEL
  };
  // Every row is checked, so a label that writes the wrong text fails on its own row.
  for (Case const& c : cases) {
    // A fresh record for each row, so the context read back holds only this row's label and
    // nothing left from an earlier row.
    ItlClErrorData d;
    // "sw.txt" is passed to every label, but only the stopword-file row's expected text contains
    // it; the other rows expect none of it. The ": v" streamed after the call must land right
    // after the label text, so ITL_MSG_VALUE must read "Value: v".
    d.context(c.id, "sw.txt") << ": v";
    // Comparing as std::string checks every character, including spaces next to the colon; on
    // failure the message prints the constant's name and number, for example "ITL_MSG_VALUE = "
    // followed by its value.
    EXPECT_EQ(std::string(d.getContext()), std::string(c.text) + ": v")
        << c.name << " = " << c.id;
  }
}

}  // namespace
