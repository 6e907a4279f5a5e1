#pragma once

// Meaning of the traversal-mask bits of scene nodes, and the helpers that set them.

#include "platform/scenix/Nodes.h"

/// Drawn and picked (views use the mask 0xffffff).
constexpr unsigned kNodeVisibleBit = 0x00000001u;
/// Takes part in the outline pass and the fit to outlined nodes (views use 0x40000000).
constexpr unsigned kNodeOutlinedBit = 0x40000000u;

/// Sets or clears the outline bit under the node's exclusive lock and, still holding it,
/// tells the scene-graph observers of the observer hub that the node changed (every time,
/// also when the bit already had the requested state).
void setNodeOutlined(nvsg::NodeSharedPtr node, bool on);
/// Sets or clears the visible bit under the node's exclusive lock; tells nobody.
void setNodeVisible(nvsg::NodeSharedPtr node, bool on);
