<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Messages</name>
    <message>
        <source>The CD-ROM drive cannot close its tray.</source>
        <translation>Дисковод CD-ROM не может закрыть свой лоток.</translation>
    </message>
    <message>
        <source>The CD-ROM drive cannot open its tray.</source>
        <translation>Дисковод CD-ROM не может открыть свой лоток.</translation>
    </message>
    <message>
        <source>Error!</source>
        <translation>Ошибка!</translation>
    </message>
    <message>
        <source>No sound mixer was found. Install pavucontrol (or pwvucontrol, GNOME Settings or KDE System Settings).</source>
        <translation>Микшер не найден. Установите pavucontrol (или pwvucontrol, «Параметры» GNOME или «Параметры системы» KDE).</translation>
    </message>
    <message>
        <source>There is no CD-ROM drive.</source>
        <translation>Дисковода CD-ROM нет.</translation>
    </message>
    <message>
        <source>There is no disc in the CD-ROM drive.</source>
        <translation>В дисководе CD-ROM нет диска.</translation>
    </message>
    <message>
        <source>Can&apos;t find any CD-ROM drive in this system. Exiting!</source>
        <translation>В системе не найден ни один дисковод CD-ROM. Выход!</translation>
    </message>
    <message>
        <source>Error accessing the settings. The configuration cannot be restored.</source>
        <translation>Ошибка при работе с реестром. Конфигурация не может быть восстановлена.</translation>
    </message>
    <message>
        <source>Error accessing the settings. The configuration cannot be saved.</source>
        <translation>Ошибка при работе с реестром. Конфигурация не может быть сохранена.</translation>
    </message>
    <message>
        <source>The PulseAudio client cannot be started.</source>
        <translation>Клиент PulseAudio не запускается.</translation>
    </message>
    <message>
        <source>The PulseAudio sound server did not answer.</source>
        <translation>Звуковой сервер PulseAudio не ответил.</translation>
    </message>
    <message>
        <source>The sound device cannot be opened.</source>
        <translation>Звуковое устройство не открывается.</translation>
    </message>
    <message>
        <source>The CD-ROM drive did not become ready.</source>
        <translation>Дисковод CD-ROM так и не стал готов.</translation>
    </message>
    <message>
        <source>The disc was taken out of the CD-ROM drive.</source>
        <translation>Диск вынут из дисковода CD-ROM.</translation>
    </message>
    <message>
        <source>The disc in the CD-ROM drive has no audio tracks.</source>
        <translation>На диске в дисководе CD-ROM нет звуковых дорожек.</translation>
    </message>
    <message>
        <source>The disc cannot be read.</source>
        <translation>Диск не читается.</translation>
    </message>
    <message>
        <source>Warning!</source>
        <translation>Внимание!</translation>
    </message>
    <message>
        <source>Can&apos;t allocate memory for reading buffer. Exiting!</source>
        <translation>Не удаётся выделить память для буфера чтения. Выход!</translation>
    </message>
    <message>
        <source>The sound device has gone away (it was unplugged, or its sound server stopped). Playback has stopped.</source>
        <translation>Звуковое устройство пропало (его отключили, или остановился звуковой сервер). Воспроизведение остановлено.</translation>
    </message>
</context>
<context>
    <name>TSetupDialog</name>
    <message>
        <source>Look up titles online</source>
        <translation>Искать названия в сети</translation>
    </message>
    <message>
        <source>Titles of discs without CD-Text come from MusicBrainz</source>
        <translation>Названия дисков без CD-Text берутся из MusicBrainz</translation>
    </message>
    <message>
        <source>Titles:</source>
        <translation>Названия:</translation>
    </message>
    <message>
        <source>Setup</source>
        <translation>Установки</translation>
    </message>
    <message>
        <source>Quiet (4x)</source>
        <translation>Тихо (4x)</translation>
    </message>
    <message>
        <source>The drive&apos;s fastest</source>
        <translation>Самая быстрая для дисковода</translation>
    </message>
    <message>
        <source>CD-ROM drive:</source>
        <translation>Дисковод CD-ROM:</translation>
    </message>
    <message>
        <source>Reading speed:</source>
        <translation>Скорость чтения:</translation>
    </message>
    <message>
        <source>Time shown:</source>
        <translation>Показ времени:</translation>
    </message>
    <message>
        <source>Play modes:</source>
        <translation>Режимы:</translation>
    </message>
</context>
<context>
    <name>Tf_MainForm</name>
    <message>
        <source>ISRC: %1
</source>
        <translation>ISRC: %1
</translation>
    </message>
    <message>
        <source>
Titles from: %1</source>
        <translation>
Названия из: %1</translation>
    </message>
    <message>
        <source>C&amp;hoose Release…</source>
        <translation>В&amp;ыбрать издание…</translation>
    </message>
    <message>
        <source>Look Up Titles A&amp;gain</source>
        <translation>Искать названия с&amp;нова</translation>
    </message>
    <message>
        <source>Add This Disc to M&amp;usicBrainz…</source>
        <translation>Добавить диск в M&amp;usicBrainz…</translation>
    </message>
    <message>
        <source>Choose a Song</source>
        <translation>Выбор Песни</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Название</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>Длина</translation>
    </message>
    <message>
        <source>The programme is empty: type the tracks on the keypad.</source>
        <translation>Программа пуста: наберите номера треков на клавиатуре плеера.</translation>
    </message>
    <message>
        <source>Total: %1</source>
        <translation>Всего: %1</translation>
    </message>
    <message>
        <source>Song Programme</source>
        <translation>Задание песен</translation>
    </message>
    <message>
        <source>The folder %1 cannot be created: %2.</source>
        <translation>Папку %1 нельзя создать: %2.</translation>
    </message>
    <message>
        <source>The log file %1 cannot be opened: %2</source>
        <translation>Файл журнала %1 нельзя открыть: %2</translation>
    </message>
    <message>
        <source>The sound mixer %1 could not be started.</source>
        <translation>Микшер %1 не запустился.</translation>
    </message>
    <message>
        <source>the drive is busy.</source>
        <translation>дисковод занят.</translation>
    </message>
    <message>
        <source>the drive answered %1 (%2).</source>
        <translation>дисковод ответил %1 (%2).</translation>
    </message>
    <message>
        <source>Last error: %1</source>
        <translation>Последняя ошибка: %1</translation>
    </message>
    <message>
        <source>none</source>
        <translation>нет</translation>
    </message>
    <message>
        <source> (the command did not end in time)</source>
        <translation> (команда не завершилась вовремя)</translation>
    </message>
    <message>
        <source> (the command was aborted)</source>
        <translation> (команда прервана)</translation>
    </message>
    <message>
        <source> (the drive refused the command)</source>
        <translation> (дисковод отверг команду)</translation>
    </message>
    <message>
        <source> (not a command the layer knows)</source>
        <translation> (неизвестная команда)</translation>
    </message>
    <message>
        <source> (no such host adapter)</source>
        <translation> (нет такого адаптера)</translation>
    </message>
    <message>
        <source> (no such device)</source>
        <translation> (нет такого устройства)</translation>
    </message>
    <message>
        <source> (the status of the failed command)</source>
        <translation> (состояние неудавшейся команды)</translation>
    </message>
    <message>
        <source>
Last sense: </source>
        <translation>
Последние данные sense: </translation>
    </message>
    <message>
        <source>No command has been sent to a drive yet.</source>
        <translation>Дисководу ещё не посылалось ни одной команды.</translation>
    </message>
    <message>
        <source>Last command: %1</source>
        <translation>Последняя команда: %1</translation>
    </message>
    <message>
        <source>Show Last Command</source>
        <translation>Последняя команда</translation>
    </message>
    <message>
        <source>Show Last Error</source>
        <translation>Последняя ошибка</translation>
    </message>
    <message>
        <source>The table of contents of the disc cannot be read: %1</source>
        <translation>Оглавление диска не читается: %1</translation>
    </message>
    <message>
        <source>it names no track.</source>
        <translation>в нём нет ни одного трека.</translation>
    </message>
    <message>
        <source>The disc ID %1 is on the clipboard.</source>
        <translation>Идентификатор диска %1 скопирован в буфер обмена.</translation>
    </message>
    <message>
        <source>Copy Disk ID</source>
        <translation>Копировать ID диска</translation>
    </message>
    <message>
        <source>There is no CD-ROM drive.</source>
        <translation>Дисковода CD-ROM нет.</translation>
    </message>
    <message>
        <source>Drive %1: %2 at %3:%4:%5
</source>
        <translation>Дисковод %1: %2, адрес %3:%4:%5
</translation>
    </message>
    <message>
        <source>Disc: none
</source>
        <translation>Диск: нет
</translation>
    </message>
    <message>
        <source>Disc: cannot be read: %1
</source>
        <translation>Диск: не читается: %1
</translation>
    </message>
    <message>
        <source>Disc: present, %1 tracks, %2
</source>
        <translation>Диск: есть, треков: %1, %2
</translation>
    </message>
    <message>
        <source>Reading speed: the drive&apos;s fastest
</source>
        <translation>Скорость чтения: самая быстрая для дисковода
</translation>
    </message>
    <message>
        <source>Reading speed: quiet 4x (706 kB/s)
</source>
        <translation>Скорость чтения: тихая 4x (706 кБ/с)
</translation>
    </message>
    <message>
        <source>SINC: joined
</source>
        <translation>SINC: стык найден
</translation>
    </message>
    <message>
        <source>SINC: a join was missed
</source>
        <translation>SINC: стык пропущен
</translation>
    </message>
    <message>
        <source>SINC: no join yet
</source>
        <translation>SINC: стыков ещё не было
</translation>
    </message>
    <message>
        <source>the default (pulse where a sound server answers, else sdl)</source>
        <translation>по умолчанию (pulse, если отвечает звуковой сервер, иначе sdl)</translation>
    </message>
    <message>
        <source>Output: %1, open
</source>
        <translation>Вывод: %1, открыт
</translation>
    </message>
    <message>
        <source>Output: %1, closed
</source>
        <translation>Вывод: %1, закрыт
</translation>
    </message>
    <message>
        <source>Debug log: %1 (on)</source>
        <translation>Журнал отладки: %1 (включён)</translation>
    </message>
    <message>
        <source>Debug log: %1 (off)</source>
        <translation>Журнал отладки: %1 (выключен)</translation>
    </message>
    <message>
        <source>No disc with music is known in the CD-ROM drive.</source>
        <translation>В дисководе CD-ROM нет известного диска с музыкой.</translation>
    </message>
    <message>
        <source>Track %1 of %2
</source>
        <translation>Трек %1 из %2
</translation>
    </message>
    <message>
        <source>Title: %1
</source>
        <translation>Название: %1
</translation>
    </message>
    <message>
        <source>Performer: %1
</source>
        <translation>Исполнитель: %1
</translation>
    </message>
    <message>
        <source>Length: %1
</source>
        <translation>Длина: %1
</translation>
    </message>
    <message>
        <source>Heard: %1</source>
        <translation>Прослушано: %1</translation>
    </message>
    <message>
        <source>not playing</source>
        <translation>не играет</translation>
    </message>
    <message>
        <source>Show Current Track</source>
        <translation>Текущий трек</translation>
    </message>
    <message>
        <source>Show CD Status</source>
        <translation>Состояние CD</translation>
    </message>
    <message>
        <source>Artist</source>
        <translation>Исполнитель</translation>
    </message>
    <message>
        <source>Song title / Choose a song</source>
        <translation>Название Песни / Выбор Песни</translation>
    </message>
    <message>
        <source>Disc title / Programme the songs</source>
        <translation>Название Диска / Задание песен</translation>
    </message>
    <message>
        <source>Current Disk : &lt;F&gt;</source>
        <translation>Текущий диск : &lt;F&gt;</translation>
    </message>
    <message>
        <source>Previous CD-ROM drive</source>
        <translation>Предыдущий CD-Rom</translation>
    </message>
    <message>
        <source>Next CD-ROM drive</source>
        <translation>Следующий CD-Rom</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Стоп</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Воспроизведение</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Пауза</translation>
    </message>
    <message>
        <source>Previous track</source>
        <translation>Предыдущий Трек</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Вперед</translation>
    </message>
    <message>
        <source>Next track</source>
        <translation>Следующий Трек</translation>
    </message>
    <message>
        <source>Eject</source>
        <translation>Извлечь</translation>
    </message>
    <message>
        <source>Time elapsed (track)</source>
        <translation>Прошло Времени (Трек)</translation>
    </message>
    <message>
        <source>Time left (track)</source>
        <translation>Осталось Времени (Трек)</translation>
    </message>
    <message>
        <source>Time elapsed (disc)</source>
        <translation>Прошло Времени (Диск)</translation>
    </message>
    <message>
        <source>Time left (disc)</source>
        <translation>Осталось Времени (Диск)</translation>
    </message>
    <message>
        <source>Play several discs</source>
        <translation>Воспроизведение Нескольких Дисков</translation>
    </message>
    <message>
        <source>Intro scan</source>
        <translation>Режим ознакомления</translation>
    </message>
    <message>
        <source>Continuous play</source>
        <translation>Непрерывное Воспроизведение</translation>
    </message>
    <message>
        <source>Shuffled order</source>
        <translation>Перемешанный Порядок</translation>
    </message>
    <message>
        <source>Programme (one disc)</source>
        <translation>Программа (Один Диск)</translation>
    </message>
    <message>
        <source>Digital playing</source>
        <translation>Цифровое воспроизведение</translation>
    </message>
    <message>
        <source>&amp;Minimize</source>
        <translation>&amp;Свернуть</translation>
    </message>
    <message>
        <source>&amp;Restore</source>
        <translation>&amp;Восстановить</translation>
    </message>
    <message>
        <source>Always on &amp;Top</source>
        <translation>&amp;Поверх остальных</translation>
    </message>
    <message>
        <source>External &amp;Mixer</source>
        <translation>Внешний &amp;Миксер</translation>
    </message>
    <message>
        <source>&amp;Setup</source>
        <translation>&amp;Установки</translation>
    </message>
    <message>
        <source>&amp;Debug Mode</source>
        <translation>&amp;Режим отладки</translation>
    </message>
    <message>
        <source>Exit                    Alt+F4</source>
        <translation>Выход                   Alt+F4</translation>
    </message>
    <message>
        <source>No disc</source>
        <translation>Нет диска</translation>
    </message>
    <message>
        <source>Track %1 of %2</source>
        <translation>Трек %1 из %2</translation>
    </message>
    <message>
        <source>%1, %2 elapsed</source>
        <translation>%1, прошло %2</translation>
    </message>
    <message>
        <source>%1, %2 left</source>
        <translation>%1, осталось %2</translation>
    </message>
    <message>
        <source>%1, %2 of the disc elapsed</source>
        <translation>%1, от начала диска прошло %2</translation>
    </message>
    <message>
        <source>%1, %2 of the disc left</source>
        <translation>%1, до конца диска осталось %2</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Сброс</translation>
    </message>
    <message>
        <source>Mixer</source>
        <translation>Микшер</translation>
    </message>
    <message>
        <source>Setup</source>
        <translation>Установки</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>Меню</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Спрятать</translation>
    </message>
    <message>
        <source>Switch the view</source>
        <translation>Сменить вид</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>No CD-ROM drive</source>
        <translation>Нет дисковода CD-ROM</translation>
    </message>
    <message>
        <source>CD-ROM drive %1: %2</source>
        <translation>Дисковод CD-ROM %1: %2</translation>
    </message>
    <message>
        <source>Disc title</source>
        <translation>Название Диска</translation>
    </message>
    <message>
        <source>Song title</source>
        <translation>Название Песни</translation>
    </message>
    <message>
        <source>Track %1 typed, of %2</source>
        <translation>Набран трек %1, всего %2</translation>
    </message>
    <message>
        <source>T Time</source>
        <translation>Прошло Времени (Трек)</translation>
    </message>
    <message>
        <source>T Left</source>
        <translation>Осталось Времени (Трек)</translation>
    </message>
    <message>
        <source>D Time</source>
        <translation>Прошло Времени (Диск)</translation>
    </message>
    <message>
        <source>D Left</source>
        <translation>Осталось Времени (Диск)</translation>
    </message>
    <message>
        <source>Repeat M</source>
        <translation>Воспроизведение Нескольких Дисков</translation>
    </message>
    <message>
        <source>Introscan</source>
        <translation>Режим ознакомления</translation>
    </message>
    <message>
        <source>Repeat</source>
        <translation>Непрерывное Воспроизведение</translation>
    </message>
    <message>
        <source>Shuffle</source>
        <translation>Перемешанный Порядок</translation>
    </message>
    <message>
        <source>Program</source>
        <translation>Программа (Один Диск)</translation>
    </message>
</context>
</TS>
