#include "datafile/law_file.h"

namespace datafile {

FileDeclaration LawFileDeclaration() {
  FileDeclaration d;
  d.name = "FD_LAW.DAT";
  d.prefix = "FD_";
  d.label = "RECORD";
  d.fields = {{FieldType::Text, 1}, {FieldType::Text, 1}, {FieldType::Float, 8}};
  d.keys = {{1, 2, 3}};
  d.encrypted = true;
  d.may_create = false;
  return d;
}

}  // namespace datafile
