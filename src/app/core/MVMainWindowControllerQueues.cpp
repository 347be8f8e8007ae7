#include "app/core/MVMainWindowControllerQueues.h"

MVMainWindowControllerQueues MVMainWindowControllerQueues::create()
{
    return {
        MVDispatchQueue::createSerial("com.morvane.player.playlists.persistence"),
        MVDispatchQueue::createSerial("com.morvane.player.playlists.metadata"),
        MVDispatchQueue::createSerial("com.morvane.player.artwork"),
        MVDispatchQueue::createSerial("com.morvane.player.bpm-analysis"),
        MVDispatchQueue::createSerial("com.morvane.player.key-analysis"),
        MVDispatchQueue::createSerial("com.morvane.player.loudness-analysis"),
        MVDispatchQueue::createSerial("com.morvane.player.subtitles"),
    };
}
