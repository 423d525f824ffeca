// SPDX-License-Identifier: MIT
#include "vision/PhotoView.h"

#include "platform/PaintDC.h"
#include "vision/CameraFrame.h"
#include "vision/ColorMap.h"
#include "vision/ViewGeometry.h"

#include <algorithm>

// Keeps its own copy of the last picture and paints from it. Attach must run before Show is given
// a picture, since Show writes through m_buffer. A crosshair goes into the copy, leaving the
// caller's picture unmarked, and the next picture shown erases it.
const MessageMapBase& CPhotoView::ClassMessageMap() {
    static constexpr MessageMapEntry<CPhotoView> entries[] = {
        {WM_PAINT, 0, 0, &CPhotoView::OnPaint},
    };
    static const MessageMap<CPhotoView> map(entries, &CWnd::ClassMessageMap());
    return map;
}

void CPhotoView::Attach(CDialog& dialog, int id) {
    AttachView(*this, dialog, id, kPictureWidth, kPictureHeight);
    m_buffer = std::make_unique<PhotoBuffer>();
    // The new buffer holds no picture yet, so painting uses the placeholder until Show supplies
    // one.
    m_valid = false;
}

void CPhotoView::Show(const PhotoBuffer* picture) {
    InvalidateRect(nullptr, false);
    m_valid = picture != nullptr;
    if (m_valid)
        *m_buffer = *picture;
}

void CPhotoView::DrawCrosshair(int x, int y, COLORREF colour) {
    if (m_buffer)
        ::DrawCrosshair(*m_buffer, x, y, colour);
}

void CPhotoView::OnPaint() {
    CPaintDC dc(*this);
    const CRect picture = CentredPicture(GetClientRect(), kPictureWidth, kPictureHeight);
    if (m_valid)
        dc.SetDIBitsToDevice(picture.left, picture.top, kPictureWidth, kPictureHeight, *m_buffer);
    else
        dc.FillRect(picture, kPlaceholderColour);
}
