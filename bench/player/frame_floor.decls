; The raw-GL floor of a recorded frame (bench/player/frame_floor/), for the benchmarks here.
.lib "frame_floor.dll"
FloorLoad%(file$)
FloorDraw()
FloorSave%(file$)
FloorPasses%()
FloorTriangles%()
FloorFinish()
FloorCpuMs#()
FloorFree()
