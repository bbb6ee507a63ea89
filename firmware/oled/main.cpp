// The mono demo: a text screen with a running character code, then six
// full-screen pictures, for ever. Built for both OLED modules, and on its
// own as the relocatable object main.o.
#include "bmp.h"
#include "delay.h"
#include "led.h"
#include "oled.h"
#include "sys.h"
#include "usart.h"

// The pictures are defined here, once: this module owns them.
#include "bmp_data.h"

extern "C" {
u8 T;  // the character shown in the ASCII cell
}

namespace {

// The forum's address: 16 characters on page 3, the rest wraps to page 5.
constexpr char kWebAddress[] = "www.yunshan-tech.example";

const u8* text(const char* s) { return reinterpret_cast<const u8*>(s); }

unsigned char* const kPictures[] = {BMP1, BMP2, BMP3, BMP4, BMP5, BMP6};

}  // namespace

int main(void) {
  Cache_Enable();
  HAL_Init();
  Stm32_Clock_Init(160, 5, 2, 4);
  delay_init(400);
  uart_init(115200);
  LED_Init();

  OLED_Init();
  OLED_Clear();
  T = 0x20;
  while (1) {
    OLED_Clear();
    for (u8 k = 0; k < 6; ++k) OLED_ShowCHinese(static_cast<u8>(18 * k), 0, k);
    OLED_ShowString(0, 3, text(kWebAddress));
    OLED_ShowString(0, 6, text("ASCII:"));
    OLED_ShowString(63, 6, text("CODE:"));
    OLED_ShowChar(48, 6, T);
    T = static_cast<u8>(T + 1);
    if (T > 126) T = 32;
    OLED_ShowNum(103, 6, T, 3, 16);
    delay_ms(500);

    OLED_Clear();
    for (unsigned char* picture : kPictures) {
      delay_ms(500);
      OLED_DrawBMP(0, 0, 128, 8, picture);
    }
    delay_ms(500);
    HAL_GPIO_TogglePin(GPIOA, GPIO_PIN_1);
  }
}
