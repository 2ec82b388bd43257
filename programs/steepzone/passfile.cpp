/*
 * Translates between pass-file records and plain values, one record per call in both directions.
 * The reader does not know where it stands in the file: the caller must ask for the header, then a
 * pass start, then points until one is a pass-end mark, and then the next pass start.
 */
#include "programs/steepzone/passfile.h"

#include "support/status.h"

namespace steepzone {

int PassReader::header(PassHeader& h) {
  int st = file_.read_record(rec_);
  if (st != support::OK) return st;
  support::RecordReader r(rec_);
  // Read into locals first, so h keeps its old values when the record is too short.
  float h1 = 0.0f;
  unsigned char h2[4];
  if (r.get_real(h1) != support::OK || r.get(h2, 4) != support::OK) return support::ERR_READ;
  h.h1 = h1;
  for (int i = 0; i < 4; ++i) h.h2[i] = h2[i];
  return support::OK;
}

int PassReader::pass_start(float& coord) {
  int st = file_.read_record(rec_);
  if (st != support::OK) return st;
  support::RecordReader r(rec_);
  return r.get_real(coord) == support::OK ? support::OK : support::ERR_READ;
}

int PassReader::point(float& x, float& z) {
  int st = file_.read_record(rec_);
  if (st != support::OK) return st;
  support::RecordReader r(rec_);
  if (r.get_real(x) != support::OK || r.get_real(z) != support::OK) return support::ERR_READ;
  return support::OK;
}

int write_header(support::SegFile& file, const PassHeader& h) {
  file.put_real(h.h1);
  file.put(h.h2, 4);
  return file.end_record();
}

int write_pass_start(support::SegFile& file, float coord) {
  file.put_real(coord);
  return file.end_record();
}

int write_point(support::SegFile& file, float x, float z) {
  file.put_real(x);
  file.put_real(z);
  return file.end_record();
}

}  // namespace steepzone
