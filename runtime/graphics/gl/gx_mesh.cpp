/*
 * Holds one mesh's vertices and triangle indices in a GL vertex buffer and index buffer, both tied
 * to a vertex array made at construction. Vertices reach the GPU in one of three ways: by mapping
 * the whole buffer (lock, unlock), by direct range writes, or by staging into a system-memory copy
 * and sending the changed span. Indices are mirrored in indices_, which lock hands out and unlock
 * uploads. Each method that calls GL first makes the device current.
 */
#include "runtime/graphics/gl/gx_mesh.h"

#include <algorithm>
#include <cstring>

#include "runtime/graphics/gl/gl_api.h"
#include "runtime/graphics/gl/gl_device.h"

namespace tarsk {
namespace {

// Consecutive vertices are kVertexBytes apart; offset is a byte offset into the array buffer bound
// at the call, passed as a pointer as GL requires.
void vertexAttribute(GLuint location, GLint size, GLenum type, GLboolean normalized, std::size_t offset) {
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, size, type, normalized, static_cast<GLsizei>(gxMesh::kVertexBytes),
                          reinterpret_cast<const void*>(offset));
}

}  // namespace

// Capacities below 1 become 1, so neither buffer is ever sized zero; both get storage but no data.
gxMesh::gxMesh(gxDisplay& display, GlDevice& device, int32_t vertexCapacity, int32_t triangleCapacity)
    : display_(display),
      device_(device),
      vertexCapacity_(std::max(vertexCapacity, 1)),
      triangleCapacity_(std::max(triangleCapacity, 1)),
      indices_(static_cast<std::size_t>(triangleCapacity_) * 3) {
    device_.makeCurrent();
    glGenVertexArrays(1, &vertexArray_);
    glGenBuffers(1, &vertexBuffer_);
    glGenBuffers(1, &indexBuffer_);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCapacity_ * kVertexBytes), nullptr, GL_DYNAMIC_DRAW);
    // The element buffer is bound while the vertex array is bound, so the array records it and
    // draws from vertexArray() need no separate index binding.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(triangleCapacity_ * kTriangleBytes), nullptr,
                 GL_DYNAMIC_DRAW);
    // Offsets follow the 44-byte layout: position bytes 0 to 11, normal 12 to 23, colour 24 to 27,
    // first coordinates 28 to 35, second 36 to 43.
    vertexAttribute(kPosition, 3, GL_FLOAT, GL_FALSE, 0);
    vertexAttribute(kNormal, 3, GL_FLOAT, GL_FALSE, 12);
    // The packed ARGB word is the bytes B, G, R, A in memory.
    vertexAttribute(kColour, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 24);
    vertexAttribute(kCoords0, 2, GL_FLOAT, GL_FALSE, 28);
    vertexAttribute(kCoords1, 2, GL_FLOAT, GL_FALSE, 36);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

gxMesh::~gxMesh() {
    device_.makeCurrent();
    glDeleteVertexArrays(1, &vertexArray_);
    glDeleteBuffers(1, &vertexBuffer_);
    glDeleteBuffers(1, &indexBuffer_);
}

gxMesh::Locked gxMesh::lock() {
    device_.makeCurrent();
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    // Invalidating the whole buffer lets the driver drop its old contents, so after lock every
    // vertex that will be drawn has to be written again.
    void* mapped = glMapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertexCapacity_ * kVertexBytes),
                                    GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    // On a failed map the vertices pointer is nullptr, but the indices can still be written.
    if (!mapped) lost_ = true;
    return {static_cast<uint8_t*>(mapped), indices_.data()};
}

void gxMesh::unlock(int32_t triangleCount) {
    device_.makeCurrent();
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    // A buffer whose contents were lost while mapped must be written again.
    bool kept = glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // With a capacity of 200, a count of 500 sends 200 triangles (1200 bytes) and a negative count
    // sends none.
    triangleCount = std::clamp(triangleCount, 0, triangleCapacity_);
    // The element buffer belongs to the vertex array's state.
    glBindVertexArray(vertexArray_);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(triangleCount * kTriangleBytes),
                    indices_.data());
    glBindVertexArray(0);
    lost_ = !kept;
}

namespace {

// Through the copy-write binding, so no vertex array's element buffer changes.
void writeBuffer(uint32_t buffer, std::size_t offset, const void* data, std::size_t bytes) {
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
    glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes), data);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

}  // namespace

// With capacity 100, first 90 and count 20, the count is cut to 10 and 440 bytes go to byte 3960;
// a negative first writes nothing.
void gxMesh::writeVertices(int32_t first, const void* vertices, int32_t count) {
    count = std::min(count, vertexCapacity_ - first);
    if (first < 0 || count <= 0) return;
    device_.makeCurrent();
    writeBuffer(vertexBuffer_, std::size_t(first) * kVertexBytes, vertices, std::size_t(count) * kVertexBytes);
}

void gxMesh::writeTriangles(int32_t first, const uint16_t* indices, int32_t count) {
    count = std::min(count, triangleCapacity_ - first);
    if (first < 0 || count <= 0) return;
    // The system copy changes too, so a later unlock, which uploads from indices_, keeps this
    // write.
    std::copy(indices, indices + std::size_t(count) * 3, indices_.begin() + std::ptrdiff_t(first) * 3);
    device_.makeCurrent();
    writeBuffer(indexBuffer_, std::size_t(first) * kTriangleBytes, indices, std::size_t(count) * kTriangleBytes);
}

void gxMesh::stageVertices(int32_t first, const void* vertices, int32_t count) {
    count = std::min(count, vertexCapacity_ - first);
    if (first < 0 || count <= 0) return;
    // The first staging fills the copy with zeros and marks the whole buffer as changed, so the
    // first send writes all of it.
    if (staged_.empty()) {
        staged_.assign(std::size_t(vertexCapacity_) * kVertexBytes, 0);
        stagedFirst_ = 0;
        stagedEnd_ = vertexCapacity_;
    }
    uint8_t* target = staged_.data() + std::size_t(first) * kVertexBytes;
    std::size_t bytes = std::size_t(count) * kVertexBytes;
    if (std::memcmp(target, vertices, bytes) == 0) return;
    std::memcpy(target, vertices, bytes);
    // An empty span (end equal to first) is replaced. Otherwise it grows to cover both, so span
    // 4..8 plus vertices 10 and 11 becomes 4..12, which also resends the unchanged 8 and 9.
    if (stagedEnd_ == stagedFirst_) {
        stagedFirst_ = first;
        stagedEnd_ = first + count;
    } else {
        stagedFirst_ = std::min(stagedFirst_, first);
        stagedEnd_ = std::max(stagedEnd_, first + count);
    }
}

void gxMesh::sendStaged() {
    device_.makeCurrent();
    writeBuffer(vertexBuffer_, std::size_t(stagedFirst_) * kVertexBytes, staged_.data() + std::size_t(stagedFirst_) * kVertexBytes,
                std::size_t(stagedEnd_ - stagedFirst_) * kVertexBytes);
    // The copy is kept for later comparisons; only the span is emptied.
    stagedFirst_ = stagedEnd_ = 0;
}

}  // namespace tarsk
