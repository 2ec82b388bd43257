#include "programs/splinecnc/translator.h"

namespace splinecnc {

namespace {

void fitBatch(Translator& tr, const std::vector<Point3D>& batch) {
  int n = static_cast<int>(batch.size());
  tr.viewer.writeInputTrace(n, batch.data());
  splitRun(tr, n, batch.data());
}

}  // namespace

void convertProgram(Translator& tr, G01Reader& reader) {
  std::vector<Point3D> batch;
  batch.reserve(kBatchSize);
  G01Block block;
  Point3D last;
  bool haveLast = false;

  LineKind kind = reader.next(block);
  while (kind == LineKind::GLine) {
    const int feed = block.feed;
    if (feed == tr.feed) {
      // A run: it starts from the last point read. A run on the first line
      // of the program starts at its own point, reached by a straight move
      // first so the move to it is not lost.
      tr.found = true;
      batch.clear();
      if (haveLast) {
        batch.push_back(last);
      } else {
        blockHook(tr.out);
        std::fprintf(tr.out.file, "G01 F%d ", feed);
        tr.format->moveWriter(tr.out, block.point.x(), block.point.y(), block.point.z());
        last = block.point;
      }
      // The position kept is the one written last, axis by axis, as inside
      // a run: an axis creeping by small steps still adds them up.
      blockHook(tr.out);
      std::fprintf(tr.out.file, "F%d\n", feed);
      Point3D pending = block.point;
      for (;;) {
        batch.push_back(pending);
        kind = reader.next(block);
        while (kind == LineKind::XLine && static_cast<int>(batch.size()) < kBatchSize) {
          batch.push_back(block.point);
          kind = reader.next(block);
        }
        fitBatch(tr, batch);
        if (kind != LineKind::XLine) break;
        // Full batch: the next one starts at this one's last point.
        Point3D join = batch.back();
        batch.clear();
        batch.push_back(join);
        pending = block.point;
      }
      last = batch.back();
    } else {
      blockHook(tr.out);
      std::fprintf(tr.out.file, "G01 F%d ", feed);
      tr.format->moveWriter(tr.out, block.point.x(), block.point.y(), block.point.z());
      last = block.point;
      kind = reader.next(block);
      while (kind == LineKind::XLine) {
        blockHook(tr.out);
        tr.format->moveWriter(tr.out, block.point.x(), block.point.y(), block.point.z());
        last = block.point;
        kind = reader.next(block);
      }
    }
    haveLast = true;
  }
  tr.stats.dataPoints = reader.blockCount();
  // A line such as M30 or % ends the program. Data are lost only when the
  // stopping line is a damaged motion line or a motion line comes after it.
  if (kind == LineKind::Other) {
    long line = reader.lineNumber();
    if (reader.lastLineIsMotion() || reader.motionLineFollows()) tr.stoppedAtLine = line;
  }
  // A read error ends the lines early: what was converted is not the whole
  // program.
  tr.readFailed = reader.readFailed();
}

}  // namespace splinecnc
