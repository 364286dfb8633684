/*
 * Republishes its channels after a relink, and each block forwards port 0's gathered buffers
 * before releasing them.
 */
#include "Audio/Processes/CModNode.h"

namespace zem {

void CModNode::update()
{
	if (relinked)
		publishInputChannels();
}

void CModNode::process()
{
	gatherInputs();
	for (std::int32_t i = 0; i < port0->channelCount; ++i)
		handOn(port0->slots[i]->key, port0->slots[i]->buffer);
	releaseBuffers();
}

} // namespace zem
