// SPI2: the bus shared by the colour panel (PB12 low) and the font ROM (PB12 high).
#pragma once

#include "sys.h"

extern "C" {
extern SPI_HandleTypeDef SPI2_Handler;

void SPI2_Init(void);
u8 SPI2_ReadWriteByte(u8 TxData);
// SPI_BaudRatePrescaler is a prescaler code already placed in bits 30..28 of CFG1.
void SPI2_SetSpeed(u32 SPI_BaudRatePrescaler);
void HAL_SPI_MspInit(SPI_HandleTypeDef* hspi);
}
