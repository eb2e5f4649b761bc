// itl_message_labels.hpp: the numbers of the context-line labels.
//
// Every context line of an index-library error starts with a label from the
// built-in message table (source/itl_common/itl_message_table.cpp, entries
// 1 to 78); ItlClErrorData::context() takes its number. This is the one place
// that names those numbers: code passes the names, never its own constants.
// The numbers index the table that callers' messages are built from: never
// renumber. A name says its entry's text; tests/itl_common checks each one
// against the table.
//
// Entry 35 has no name: its text repeats entry 37's ("File write failed"),
// which is ITL_MSG_FILE_WRITE_FAILED, and only the engine's return-code
// table reaches it.
#ifndef ITL_MESSAGE_LABELS_HPP
#define ITL_MESSAGE_LABELS_HPP

enum : int {
  ITL_MSG_CONTEXT = 1,                     // "Context"
  ITL_MSG_INDEX_NAME = 2,                  // "Index name"
  ITL_MSG_FILE_NAME = 3,                   // "File name"
  ITL_MSG_DIRECTORY = 4,                   // "Directory"
  ITL_MSG_ATTRIBUTE_NAME = 5,              // "Attribute name"
  ITL_MSG_VALUE = 6,                       // "Value"
  ITL_MSG_DOCUMENT_CCSID = 7,              // "Document CCSID"
  ITL_MSG_DOCUMENT_LANGUAGE = 8,           // "Document language"
  ITL_MSG_DOCUMENT_FORMAT = 9,             // "Document format"
  ITL_MSG_DOCUMENT_MODEL = 10,             // "Document model"
  ITL_MSG_DOCUMENT_NAME = 11,              // "Document name"
  ITL_MSG_DOCUMENT_NUMBER = 12,            // "Document number"
  ITL_MSG_TARGET_DIRECTORY = 13,           // "Target directory"
  ITL_MSG_KERNEL_RETURN_CODE = 14,         // "Kernel return code"
  ITL_MSG_KERNEL_ERROR_CODE = 15,          // "Kernel error code"
  ITL_MSG_PROCESSED_INDEX_TYPE = 16,       // "Processed index type"
  ITL_MSG_ERRNO = 17,                      // "ERRNO variable"
  ITL_MSG_KERNEL_ERROR_INFO = 18,          // "Kernel error info"
  ITL_MSG_SECTION = 19,                    // "Section"
  ITL_MSG_OPTION = 20,                     // "Option"
  ITL_MSG_TAG = 21,                        // "Tag"
  ITL_MSG_ENTITY = 22,                     // "Entity"
  ITL_MSG_MEMORY_POOL = 23,                // "Memory Pool (InitialSize/..."
  ITL_MSG_THESAURUS_DEFINITION_FILE = 24,  // "Name of Thesaurus definition..."
  ITL_MSG_CURRENT_CCSID = 25,              // "Currently used CCSID "
  ITL_MSG_CONFIG_FILE_NAME = 26,           // "Configuration file name"
  ITL_MSG_COS_ERROR_ID = 27,               // "COS Error Id"
  ITL_MSG_COS_ERROR_CLASS = 28,            // "COS Error class"
  ITL_MSG_FILE_CLOSE_FAILED = 29,          // "File close failed"
  ITL_MSG_FILE_OPEN_FAILED = 30,           // "File open failed"
  ITL_MSG_FILE_READ_FAILED = 31,           // "File read failed"
  ITL_MSG_FILE_REMOVE_FAILED = 32,         // "File remove failed"
  ITL_MSG_FILE_COPY_FAILED = 33,           // "File copy failed"
  ITL_MSG_FILE_RENAME_FAILED = 34,         // "File rename failed"
  ITL_MSG_FILE_POSITION_FAILED = 36,       // "File position cannot be..."
  ITL_MSG_FILE_WRITE_FAILED = 37,          // "File write failed"
  ITL_MSG_DIRECTORY_CREATION_FAILED = 38,  // "Directory creation failed"
  ITL_MSG_DIRECTORY_REMOVAL_FAILED = 39,   // "Directory removal failed"
  ITL_MSG_CALLBACK_FAILED = 40,            // "Callback function failed"
  ITL_MSG_INVALID_CALLING_SEQUENCE = 41,   // "Invalid calling sequence"
  ITL_MSG_OUT_OF_STORAGE = 42,             // "The system ran out of storage"
  ITL_MSG_MEMORY_LIMIT = 43,               // "The system needs more memory..."
  ITL_MSG_BUFFER_MANAGEMENT = 44,          // "Error in unified buffer..."
  ITL_MSG_DOCUMENT_MODELS_LOAD = 45,       // "Error in loading document models"
  ITL_MSG_SYNTAX_ERROR_AT = 46,            // "Syntax error at (row, column)"
  ITL_MSG_TAG_UNEXPECTED = 47,             // "Tag unexpected"
  ITL_MSG_EMPTY_NAME_PARAMETER = 48,       // "Empty name parameter"
  ITL_MSG_MISSING_PARAMETER = 49,          // "Missing parameter"
  ITL_MSG_INVALID_PARAMETER = 50,          // "Invalid parameter"
  ITL_MSG_INVALID_PARAMETER_VALUE = 51,    // "Invalid parameter value"
  ITL_MSG_INVALID_XPATH = 52,              // "Invalid XPath"
  ITL_MSG_INVALID_XPATH_TOKEN = 53,        // "Invalid token in XPath"
  ITL_MSG_DUPLICATE_MODEL = 54,            // "Duplicate model definition for"
  ITL_MSG_INDEX_DATA_INVALID = 55,         // "Index data are invalid"
  ITL_MSG_CONFIG_CONFLICT = 56,            // "Indexed information is in..."
  ITL_MSG_INDEX_NOT_FOUND = 57,            // "Index does not exist"
  ITL_MSG_VERSION_MISMATCH = 58,           // "Mismatch of index and product..."
  ITL_MSG_INVALID_INDEX_NAME = 59,         // "Index name is invalid"
  ITL_MSG_MERGE_OPERATION = 60,            // "Merge operation"
  ITL_MSG_NORMALIZATION_FAILED = 61,       // "Character normalization failed"
  ITL_MSG_STOPWORD_FILE_LINE = 62,         // "Stopword file '%1' contains..."
  ITL_MSG_INVALID_LANGUAGE = 63,           // "Invalid language specified..."
  ITL_MSG_INVALID_INPUT_PARAMETER = 64,    // "Invalid input parameter"
  ITL_MSG_ATTRIBUTE_TOO_LONG = 65,         // "Attribute data are too long"
  ITL_MSG_ATTRIBUTE_NUMBER_TOO_BIG = 66,   // "Attribute number is too big"
  ITL_MSG_ATTRIBUTE_VALUE_INCORRECT = 67,  // "Attribute value is incorrect"
  ITL_MSG_EMPTY_QUERY = 68,                // "Empty query"
  ITL_MSG_PREVIOUS_RESULT_RANKED = 69,     // "Handle to previous result..."
  ITL_MSG_INVALID_FILENAME = 70,           // "Invalid filename"
  ITL_MSG_PREVIOUS_RESULT_UNUSABLE = 71,   // "Previous result cannot be used"
  ITL_MSG_ILLEGAL_MASKS = 72,              // "Illegal usage of character masks"
  ITL_MSG_RANKING_WITH_RESULT_FILE = 73,   // "Ranking cannot be done if..."
  ITL_MSG_RESULTS_CUT = 74,                // "Not all available results..."
  ITL_MSG_ATTRIBUTE_NUMBER_OVERFLOW = 75,  // "Attribute number overflow"
  ITL_MSG_DOCUMENT_NUMBER_OVERFLOW = 76,   // "Document number overflow"
  ITL_MSG_DOCUMENT_TOO_BIG = 77,           // "Document is too big"
  ITL_MSG_MAPPED_NAME = 78,                // "Field or attribute name to be..."
};

#endif  // ITL_MESSAGE_LABELS_HPP
